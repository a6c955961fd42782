# vesk_add_qml_module(target URI uri DEPENDENCIES ... QML_FILES ...
#                     HEADER_FOLDERS ...): the QML of one of the programs'
# libraries as a declared module, compiled ahead of time, with no plugin
# (its types are registered by a call of the library's own). The module is
# flat: a file's resource path is its name, whichever folder holds it. The
# generated type registration names each header without its folder; only
# that file sees HEADER_FOLDERS (relative to the calling folder, or
# absolute), so the programs' own includes keep naming them.
function(vesk_add_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "DEPENDENCIES;QML_FILES;HEADER_FOLDERS")
  foreach(qml IN LISTS arg_QML_FILES)
    get_filename_component(qml_name ${qml} NAME)
    set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${qml_name})
  endforeach()
  qt_add_qml_module(${target}
      URI ${arg_URI}
      VERSION 1.0
      NO_PLUGIN
      DEPENDENCIES ${arg_DEPENDENCIES}
      RESOURCE_PREFIX /qt/qml
      OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${arg_URI}
      QML_FILES ${arg_QML_FILES})
  # The C++ that qmlcachegen writes for each QML file compiles without debug
  # information: its lines are the generator's, never read in a debugger,
  # and at -g a one-line edit of the tray's QML spent a quarter of its
  # rebuild on them. Symbols stay, so backtraces still name the functions.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/.*_(qml|js|mjs)\\.cpp$")
  set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS -g0)
  set(folders)
  foreach(folder IN LISTS arg_HEADER_FOLDERS)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND folders ${folder})
  endforeach()
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_qmltyperegistrations.cpp
      PROPERTIES INCLUDE_DIRECTORIES "${folders}")
endfunction()
