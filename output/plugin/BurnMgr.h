#pragma once

// The process-wide manager of the burner libraries ("Burn*.so" in "burn/"
// beside the program). It keeps at most one burner object, of the driver last
// asked for; asking for another driver releases the previous burner first.
// Shared by the interface thread and the burn job, so its state is locked.

#include <mutex>
#include <string>
#include <vector>

#include "output/plugin/IBurn.h"

class CBurnMgr {
public:
    // Constructed and scanned on first use.
    static CBurnMgr& Get();
    CBurnMgr() = default;
    virtual ~CBurnMgr();
    CBurnMgr(const CBurnMgr&) = delete;
    CBurnMgr& operator=(const CBurnMgr&) = delete;

    // Replaces the loaded libraries by those of folder that export both
    // "GetDriverName" and "BurnCreate"; null or empty: "burn/" beside the
    // program. A folder that is not absolute yields no driver.
    void Scan(const char* folder);
    int GetDriverCount() const;
    // Empty when the index is out of range.
    std::string GetDriverName(int index) const;
    // An empty name means "Native"; compared without case; -1 when none.
    int FindDriver(const char* name) const;
    // The current burner when it is of that driver, else a new one (null when
    // the index is out of range or the library makes none).
    IBurn* CreateBurner(int index);
    void ReleaseBurner();
    // The driver of the current burner; -1 until one was made.
    int GetCurrentDriver() const;

private:
    void ReleaseLocked();
    void FreeLocked();

    mutable std::mutex m_mutex;
    std::vector<void*> m_modules;
    int m_current = -1;
    IBurn* m_burner = nullptr;
};
