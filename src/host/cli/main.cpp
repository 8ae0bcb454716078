#include "host/cli/app.h"

int main(int argc, char** argv) {
  return tatitati::Main(argc, argv);
}
