// Generates N secret sets; bench/secrets.sh times it with hyperfine.
#include <cstdlib>

#include "payload/secrets.h"

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int i = 0; i < count; ++i) vorn::NewSecrets("www.example.com");
}
