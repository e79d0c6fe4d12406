// A shared object with none of a server's exports and no type library.
extern "C" int TestPlainModuleAnswer() {
  return 42;
}
