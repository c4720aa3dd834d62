// Steps whose work joins later; each keeps its place in the workflows.
#include "app/form2.h"

void TForm2::InstallPhp8() {}
void TForm2::CheckPhp8() {}
void TForm2::CheckNerivox() {}
void TForm2::CheckDolvane() {}
void TForm2::Button1Click() {}
