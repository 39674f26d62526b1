#pragma once

// The project document's questions and reports through the program's
// dialogs: the program installs them once its application object stands.

void InstallDocumentDialogs();
