#pragma once

// Command routing of the class library: objects that take commands
// (WM_COMMAND ids) through a command map, and the user-interface object a
// command's state (enabled, checked, text) is asked through.
//
// A class declares its map with DECLARE_COMMAND_MAP() and defines it in its
// source:
//
//     BEGIN_COMMAND_MAP(CMainDoc, CDocument)
//         ON_COMMAND(32938, OnPackProject)
//         ON_UPDATE_COMMAND_UI(57603, OnUpdateFileSave)
//     END_COMMAND_MAP()
//
// OnCmdMsg looks up the class's own map, then its bases' maps; the window
// classes override it to route further (view, document, frame, application).

#include <string>

#include "platform/win/Types.h"

// OnCmdMsg's codes: carry the command out, or ask its state.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// The state of one command as a menu item, a tool button or a test sees it.
// The handler of ON_UPDATE_COMMAND_UI sets what it knows; DoUpdate routes it
// and, with no handler found, disables a command that no one carries out.
class CCmdTarget;
class CMenu;  // platform/ui
class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetText(const char* text);
    // Routes the state query through target; returns TRUE when a handler
    // answered. Without one, the command is disabled when disableIfNoHandler
    // is set and no one takes the command itself.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    // The menu the command's item is in, null for other kinds.
    CMenu* m_pMenu = nullptr;
    // What the last handler set, for callers that only read the state.
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    std::string m_strText;
    BOOL m_bTextSet = FALSE;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    struct CmdEntry {
        UINT first;
        UINT last;
        int code;  // CN_COMMAND or CN_UPDATE_COMMAND_UI
        // Ranges pass the id; plain entries ignore it.
        void (*call)(CCmdTarget* self, UINT id, CCmdUI* ui);
    };
    struct CmdMap {
        const CmdMap* (*base)();
        const CmdEntry* entries;  // ends with an entry whose call is null
    };

    // With CN_COMMAND, extra non-null only asks who would take the command.
    struct CmdHandlerInfo {
        CCmdTarget* target = nullptr;
    };
    // Carries the command out (CN_COMMAND, extra null) or fills ui
    // (CN_UPDATE_COMMAND_UI, extra: the CCmdUI). TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra);

protected:
    virtual const CmdMap* GetCommandMap() const;

public:
    static const CmdMap* GetThisCommandMap();
};

#define DECLARE_COMMAND_MAP()                                 \
protected:                                                    \
    const CCmdTarget::CmdMap* GetCommandMap() const override; \
                                                              \
public:                                                       \
    static const CCmdTarget::CmdMap* GetThisCommandMap();

#define BEGIN_COMMAND_MAP(theClass, baseClass)                  \
    const CCmdTarget::CmdMap* theClass::GetCommandMap() const { \
        return GetThisCommandMap();                             \
    }                                                           \
    const CCmdTarget::CmdMap* theClass::GetThisCommandMap() {   \
        using ThisClass [[maybe_unused]] = theClass;            \
        using BaseClass [[maybe_unused]] = baseClass;           \
        static const CCmdTarget::CmdEntry entries[] = {
#define ON_COMMAND(id, fn)           \
    {UINT(id), UINT(id), CN_COMMAND, \
     [](CCmdTarget* self, UINT, CCmdUI*) { static_cast<ThisClass*>(self)->fn(); }},
#define ON_COMMAND_RANGE(first, last, fn) \
    {UINT(first), UINT(last), CN_COMMAND, \
     [](CCmdTarget* self, UINT id, CCmdUI*) { static_cast<ThisClass*>(self)->fn(id); }},
#define ON_UPDATE_COMMAND_UI(id, fn)           \
    {UINT(id), UINT(id), CN_UPDATE_COMMAND_UI, \
     [](CCmdTarget* self, UINT, CCmdUI* ui) { static_cast<ThisClass*>(self)->fn(ui); }},
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) \
    {UINT(first), UINT(last), CN_UPDATE_COMMAND_UI, \
     [](CCmdTarget* self, UINT, CCmdUI* ui) { static_cast<ThisClass*>(self)->fn(ui); }},
#define END_COMMAND_MAP()                                                        \
    { 0, 0, 0, nullptr }                                                         \
    }                                                                            \
    ;                                                                            \
    static const CCmdTarget::CmdMap map{&BaseClass::GetThisCommandMap, entries}; \
    return &map;                                                                 \
    }
