#pragma once

// A private work folder (mode 0700, a name nobody could have made in
// advance) that is removed with everything in it when its owner goes.

#include <string>

namespace pixvane::win {

// $TMPDIR, or /tmp when it is unset or empty.
std::string ScratchBase();

class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder() { Remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes base/prefix-XXXXXX (base empty: ScratchBase()), after removing the
    // folder held before; false, and no folder, when it cannot be made.
    bool Make(const std::string& prefix, const std::string& base = {});
    // Makes parent/.name.part-XXXXXX beside target (parent/name, '/' at its
    // end or not), so that what is written into it moves into place by
    // rename, on the same file system; false when the parent is not there.
    bool MakeBeside(const std::string& target);
    // Removes the folder and what it holds now, before its owner goes.
    void Remove();

    // The folder without a trailing '/'; empty when there is none.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace pixvane::win
