# Writes OUT, a header holding the SHA-256 of PROGRAM, only when the hash
# changed (what includes it is then rebuilt only for a new program).
file(SHA256 "${PROGRAM}" hash)
set(text "// Written by the build: the SHA-256 of the tunnel service program built\n// with this application.\n#pragma once\n\nnamespace vesk::platform {\ninline constexpr char serviceProgramSha256[] = \"${hash}\";\n}\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
