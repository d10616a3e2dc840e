# The Debian packages that provide these are listed in scripts/packages.txt.

find_package(EXPAT MODULE REQUIRED)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(cryptopp REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(hwy REQUIRED IMPORTED_TARGET libhwy)
