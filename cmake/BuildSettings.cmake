# Compiles go through ccache when it is installed, with the settings that let
# it cache the kit's and the design module's precompiled headers (without
# them every compile that uses one is uncacheable):
# - pch_defines, time_macros: a source compiled against a precompiled header;
# - include_file_mtime, include_file_ctime: the header is rebuilt just before
#   its users, so it is always "too new" for a direct hit otherwise;
# - GCC's -fpch-preprocess: the preprocessed form names the header, so a
#   direct miss can still hit on the preprocessed text.
# Paths are hashed relative to the source folder, and the working folder is
# left out of the hash (compiles with -g would hash it), so worktrees of the
# repository and a fresh clone share their results.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      ${CCACHE_PROGRAM})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  endif()
endif()

# Qt's QML generators run through tools/qt-generator.sh, which makes their
# output repeat from one run to the next: a QML file that is touched but not
# changed then compiles to the same C++, which the compiler cache answers.
# Qt's functions put this (otherwise empty on Linux) wrapper before each
# generator they run, at build and at configure time.
set(QT_TOOL_COMMAND_WRAPPER_PATH ${CMAKE_SOURCE_DIR}/tools/qt-generator.sh)

# A development build is any but a release, sanitizer or fuzz build: it is
# laid out for the edit loop (a changed source to its test program) rather
# than for the first build.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$" OR VESK_SANITIZE OR VESK_FUZZ)
  set(VESK_DEVELOPMENT_BUILD OFF)
else()
  set(VESK_DEVELOPMENT_BUILD ON)
endif()

# Unity builds: the sources of a library or test program compile in
# batches, one compile per batch, so the Qt, QCoro and gtest headers they all
# include are read, and their inline code generated, once per batch instead
# of once per source. A batch holds sources of one folder only, at most
# VESK_UNITY_BATCH of them in name order: a new source moves only its own
# folder's batches, and two sources whose file-local helpers share a name
# (they may, in an anonymous namespace) meet only when they sit side by side
# in one folder. Such a source is named in SKIP (vesk_unity_build) and
# compiles on its own. Turn the option off to compile every source on its own.
#
# The program's own libraries batch VESK_UNITY_LIBRARY_BATCH sources: in a
# development build 1, each source on its own, since a changed line there
# otherwise recompiles seven other heavy sources (at -O2 with full debug
# information) before its test program can run; their precompiled headers
# keep the single compiles cheap. Test programs (-Og) keep their batches.
option(VESK_UNITY_BUILD "Compile the sources of each library and test program in batches" ON)
set(VESK_UNITY_BATCH 8 CACHE STRING "Most sources in one batch of a unity build")
if(VESK_DEVELOPMENT_BUILD)
  set(vesk_library_batch_default 1)
else()
  set(vesk_library_batch_default ${VESK_UNITY_BATCH})
endif()
set(VESK_UNITY_LIBRARY_BATCH ${vesk_library_batch_default} CACHE STRING
    "Most sources in one batch of the program's own libraries (1: each source on its own)")

# vesk_unity_build(target [BATCH n] [SKIP file...]): batches the target's own
# .cpp files by folder, at most n (VESK_UNITY_LIBRARY_BATCH unless given) in
# a batch; SKIP names files (relative to the target's folder) that compile on
# their own. Generated sources (moc, resources, QML type registration)
# always compile on their own.
function(vesk_unity_build target)
  if(NOT VESK_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 unity "" "BATCH" "SKIP")
  if(NOT unity_BATCH)
    set(unity_BATCH ${VESK_UNITY_LIBRARY_BATCH})
  endif()
  if(unity_BATCH LESS_EQUAL 1)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(skipped)
  foreach(file IN LISTS unity_SKIP)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${folder})
    list(APPEND skipped ${file})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes an included source for a header and warns that a coroutine
  # frame holding a file-local type has internal linkage, as it must.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
    if(NOT source MATCHES "\\.cpp$" OR source IN_LIST skipped)
      continue()
    endif()
    get_filename_component(dir ${source} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${unity_BATCH}")
    math(EXPR count_${key} "${count_${key}} + 1")
    string(FIND "${dir}/" "${CMAKE_BINARY_DIR}/" generated)
    if(generated EQUAL 0)
      file(RELATIVE_PATH name ${CMAKE_BINARY_DIR} ${dir})
    else()
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${dir})
    endif()
    string(MAKE_C_IDENTIFIER "${name}_${batch}" group)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()

# Precompiled headers for the Qt GUI, QML and Quick headers that most
# sources of the application, the design system, the platform layer and
# their tests read through the project's own headers (over a thousand files
# per source in the application). The kit and each test folder precompile
# their Core headers in any case. Turn the option off to read them per source.
option(VESK_PRECOMPILED_HEADERS "Precompile the heavy Qt headers of the application and its tests" ON)
function(vesk_precompile_headers target)
  if(VESK_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Linking: a kit change relinks every program that uses the kit (the app,
# the service, each test program and the fuzz replay), and GNU ld spends most
# of that time on their debug information; lld links the same programs many
# times faster. lld comes from Debian's "lld" (tools/debian-packages.txt);
# without it the compiler's default linker is used. The libFuzzer build
# (clang) keeps its own default. Only link options change, so cached
# compiles stay valid.
option(VESK_LLD "Link with lld when it is installed" ON)
if(VESK_LLD AND NOT VESK_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VESK_LINKER_LLD)
  if(VESK_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Static libraries as thin archives: the archive lists its object files
# instead of holding copies, so a kit change no longer writes the whole kit
# (about 180 MB with debug information) into a new archive before the
# programs are relinked. The objects stay in the build folder, where the
# linker reads them; no library of this project is installed.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
# GNU ar writes the archive's symbol index as it creates it; ranlib after it
# would read every object's symbols a second time (about as long as the
# archive itself, between a changed source and its test program).
if(CMAKE_AR MATCHES "(^|/)(gcc-)?ar$")
  set(CMAKE_CXX_ARCHIVE_FINISH "")
endif()

# The kit as a shared library in development builds: a change to one kit
# source then relinks the kit, the application and the tunnel service, not
# every test program (the programs do not relink when a shared library they
# use changes; a changed header still recompiles and relinks its users).
# Release, sanitizer and fuzz builds link the kit statically.
option(VESK_KIT_SHARED "Build the kit as a shared library for the tests" ${VESK_DEVELOPMENT_BUILD})
if(VESK_KIT_SHARED)
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
endif()

# The service's own hosts and origins are settings of the build. The defaults
# are neutral names under .example; a release build passes the real ones with
# -D on the cmake command line. Lists are CMake lists (";"-separated).
set(VESK_DOMAINS "quelt.example;quelt.example.net;vesk.example;vesk.example.net"
    CACHE STRING "Registrable domains of the service: service name under both top-level domains, then the product name")
set(VESK_CLIPBOARD_HOSTS "sub.quelt.example;connect.quelt.example;sub.vesk.example;connect.vesk.example"
    CACHE STRING "Hosts that issue setup links (subscription and connect host of each name)")
set(VESK_CINEMA_HOSTS "kino.quelt.example.net;vesk.example.net"
    CACHE STRING "The two hosts of the cinema site")
set(VESK_MAIL_LOGIN_HOSTS "connect.quelt.example;connect.vesk.example"
    CACHE STRING "The connect hosts whose login page is the mail-login page")
set(VESK_DIRECT_HOST "direct.quelt.example"
    CACHE STRING "The service's direct-access host (the direct road)")
set(VESK_CINEMA_SITE "https://vesk.example.net"
    CACHE STRING "Origin of the cinema site (web application, follow list, update manifest)")
set(VESK_CONNECT_HOST "connect.vesk.example"
    CACHE STRING "Host of the exit check")
set(VESK_RELEASE_ORIGIN "https://vesk.example.net"
    CACHE STRING "Origin of the release API")
set(VESK_CONTENT_HOST "cdn.vesk.example"
    CACHE STRING "Content host of game art")
set(VESK_DOWNLOAD_PAGE "https://vesk.example.net/mac/"
    CACHE STRING "Download page named in the update alert")
set(VESK_DOH_HOST "cloudflare-dns.com"
    CACHE STRING "Public DNS-over-HTTPS resolver that share-key configurations ask")
set(VESK_DOH_ADDRESS "1.1.1.1"
    CACHE STRING "IPv4 address of that resolver, pinned so that reaching it needs no DNS")
set(VESK_VIDEO_SITE_ORIGIN "https://www.youtube.com"
    CACHE STRING "Origin of the video site whose embedded player shows trailers")
set(VESK_VIDEO_PLAYER_SCRIPT "https://www.youtube.com/iframe_api"
    CACHE STRING "Address of the video site's embedded player API script")
set(VESK_UPDATE_PUBLIC_KEY ""
    CACHE STRING "Ed25519 public key of the update manifest, Base64 (empty: updates are refused)")

# Hosts end up inside C++ literals and page scripts: refuse anything but
# lower-case host names at configure time.
foreach(host IN LISTS VESK_DOMAINS VESK_CLIPBOARD_HOSTS VESK_CINEMA_HOSTS VESK_MAIL_LOGIN_HOSTS
        ITEMS ${VESK_DIRECT_HOST} ${VESK_CONNECT_HOST} ${VESK_CONTENT_HOST} ${VESK_DOH_HOST})
  if(NOT host MATCHES "^[a-z0-9.-]+$")
    message(FATAL_ERROR "Host setting '${host}' must match ^[a-z0-9.-]+$")
  endif()
endforeach()
foreach(origin IN ITEMS ${VESK_CINEMA_SITE} ${VESK_RELEASE_ORIGIN} ${VESK_DOWNLOAD_PAGE}
        ${VESK_VIDEO_SITE_ORIGIN} ${VESK_VIDEO_PLAYER_SCRIPT})
  if(NOT origin MATCHES "^https://[a-z0-9.-]+(/[A-Za-z0-9._~/-]*)?$")
    message(FATAL_ERROR "Address setting '${origin}' must be an https address of plain characters")
  endif()
endforeach()

function(vesk_cxx_list out)
  set(items "")
  foreach(item IN LISTS ARGN)
    string(APPEND items "u\"${item}\"_s, ")
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

vesk_cxx_list(VESK_DOMAINS_CXX ${VESK_DOMAINS})
vesk_cxx_list(VESK_CLIPBOARD_HOSTS_CXX ${VESK_CLIPBOARD_HOSTS})
vesk_cxx_list(VESK_CINEMA_HOSTS_CXX ${VESK_CINEMA_HOSTS})
vesk_cxx_list(VESK_MAIL_LOGIN_HOSTS_CXX ${VESK_MAIL_LOGIN_HOSTS})

configure_file(${CMAKE_SOURCE_DIR}/src/kit/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
