# The QR libraries of the design module: libqrencode makes codes, zbar and
# ZXing read them. One interface target, used by the module and by the fuzz
# build that compiles the reader on its own.
if(NOT TARGET quelt_qr_libraries)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET GLOBAL libqrencode)
  pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET GLOBAL zbar)
  find_package(ZXing REQUIRED GLOBAL)
  add_library(quelt_qr_libraries INTERFACE)
  target_link_libraries(quelt_qr_libraries INTERFACE PkgConfig::QRENCODE PkgConfig::ZBAR ZXing::ZXing)
endif()
