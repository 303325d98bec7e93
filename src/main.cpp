/*
 * Hands the arguments to kir::run and returns its result as exit status.
 */
#include "app/run.hpp"

int main(int argc, char** argv) {
  return kir::run(argc, argv);
}
