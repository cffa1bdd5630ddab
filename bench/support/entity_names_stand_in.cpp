// Stand-in entity names for the benchmarks; see the file it includes.
#include "../../tests/support/entity_names_stand_in.cpp"
