# Build step: writes a C++ source that defines the expected cart digest
# (gPortRomSha1) as the SHA-1 of a synthetic cart in .z64 order.
#   cmake -DCART=<cart.z64> -DOUT=<digest.cpp> -P cart_digest.cmake
file(SHA1 "${CART}" digest)
file(WRITE "${OUT}"
  "// Generated from ${CART}: the executable accepts exactly that cart.\n"
  "#include \"port/src/rom.h\"\n\n"
  "const char gPortRomSha1[] = \"${digest}\";\n")
