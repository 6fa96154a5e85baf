// The program that each library is linked into on its own (see CMakeLists.txt): it only has to
// link.
int main() { return 0; }
