#include <cstdio>
int main() {
  std::fputs("usage: quelvora-dbf info|dump|check FILE\n", stderr);
  return 2;
}
