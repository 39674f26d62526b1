#pragma once

// The DVD-Video file system of the burning engine: a tree of folders and
// files laid out as a UDF 1.02 + ISO 9660 bridge image with the VIDEO_TS
// files first, as players expect. genisoimage makes the image (its
// "-dvd-video" layout is the one Debian tool that writes this bridge); the
// tree is mirrored with links in a private folder first, so only the files
// of the tree go in. The image lives in a private folder under TMPDIR
// until the object goes.

#include <memory>
#include <string>
#include <vector>

#include "platform/burnengine/BurnEngine.h"
#include "platform/win/ScratchFolder.h"

class CCdpNode {
public:
    virtual ~CCdpNode() = default;
    // Hands the node to parent, which owns it from then on.
    void Add(CCdpNode* parent, int flags);
    // Takes the node out of its parent; the caller owns it again.
    void Remove();
    CCdpNode* Parent() const { return m_parent; }
    const std::vector<std::unique_ptr<CCdpNode>>& Children() const { return m_children; }

private:
    CCdpNode* m_parent = nullptr;
    std::vector<std::unique_ptr<CCdpNode>> m_children;
};

class CCdpFileSysNode : public CCdpNode {
public:
    // A folder has no source path. The other values are kept for the layout
    // (no time: the source's own; -1 sizes: measured).
    CCdpFileSysNode(const char* name, const char* sourcePath, const char* second = "",
                    const void* time = nullptr, LONGLONG size1 = -1, LONGLONG size2 = -1);
    bool IsFolder() const { return m_source.empty(); }
    const std::string& Name() const { return m_name; }
    const std::string& Source() const { return m_source; }

private:
    std::string m_name;
    std::string m_source;
};

class CCdpImageData {
public:
    void Clear() { *this = CCdpImageData(); }
    void SetVolumeName(const char* name) { m_volumeName = name != nullptr ? name : ""; }

    int m_kind = 0;  // 33: DVD-Video
    LONGLONG m_start = 0;
    LONGLONG m_endLimit = 0;  // sectors; 0 no limit
    std::string m_volumeName;
};

class CCdpDvdFileSysInterface {
public:
    // ok goes in non-zero and comes out 0 when the image cannot be made (the
    // reason in Error(), and in the log).
    CCdpDvdFileSysInterface(BOOL& ok, CCdxTOC& target, CCdxDeviceMgr* mgr, CCdxLog* log,
                            CCdpFileSysNode* root, CCdpImageData& data, const void* time);
    ~CCdpDvdFileSysInterface();
    CCdpDvdFileSysInterface(const CCdpDvdFileSysInterface&) = delete;
    CCdpDvdFileSysInterface& operator=(const CCdpDvdFileSysInterface&) = delete;

    // The finished image, for the image reader.
    const std::string& ImagePath() const { return m_image; }
    LONGLONG Sectors() const { return m_sectors; }
    const std::string& Error() const { return m_error; }

private:
    bool Build(CCdpFileSysNode* root, const CCdpImageData& data);
    pixvane::win::ScratchFolder m_folder;  // the tree and the image
    std::string m_image;
    LONGLONG m_sectors = 0;
    std::string m_error;
};
