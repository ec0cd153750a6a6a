// The program-wide state shared by the windows and the file commands; all
// empty at start.
#include "catalogue_files/program_state.h"

#include "catalogue/tables.h"
#include "catalogue_search/catalogue_search.h"

ProgramState program;

void ResetProgramState() {
  program = ProgramState{};
  ResetCatalogue();
  ResetSearch();
}
