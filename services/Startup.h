#pragma once

// Process-wide state built once at start, before the application object
// runs: the registered window messages and the lists other modules fill.

#include <string>

#include "platform/win/Types.h"

// Registered window messages; valid after InitStartupState.
struct RegisteredMessages {
    UINT comboSelEndOK = 0;         // "ComboSelEndOK"
    UINT xlistComboSelection = 0;   // "WM_XLISTCTRL_COMBO_SELECTION"
    UINT xlistCheckboxClicked = 0;  // "WM_XLISTCTRL_CHECKBOX_CLICKED"
    UINT xcombolistVkReturn = 0;    // "WM_XCOMBOLIST_VK_RETURN"
    UINT xcombolistVkEscape = 0;    // "WM_XCOMBOLIST_VK_ESCAPE"
    UINT xcombolistKeydown = 0;     // "WM_XCOMBOLIST_KEYDOWN"
    UINT xcombolistLbuttonup = 0;   // "WM_XCOMBOLIST_LBUTTONUP"
};
const RegisteredMessages& GetRegisteredMessages();

// Builds the start-up state on the starting thread: the QuickTime session,
// the registered messages and the serialisable classes of every linked
// library that has registered its class-registration function.
void InitStartupState();

// A library with serialisable classes adds its registration function here
// (static libraries cannot rely on static initialisers being linked in).
using ClassRegistrar = void (*)();
void AddClassRegistrar(ClassRegistrar registrar);

// The photo organiser's button that hands pictures to the import tool.
extern const char kImportWindowGuid[];  // "{5C5B541E-6D6A-467c-A6DE-15A6209BA319}"
extern const char kOrganiserButtonKey[];
std::string OrganiserButtonData(const std::string& programFolder);

// Adds the button when install is TRUE and it is missing; removes it, closing
// the gap in the numbering, when install is FALSE and it is present.
void RegisterOrganiserButton(BOOL install, const std::string& programFolder);
