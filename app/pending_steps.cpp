// Steps whose work joins later; each keeps its place in the workflows.
#include "app/form2.h"

void TForm2::Button1Click() {}
