#pragma once
// The disc author interface: the disc build hands a finished set of streams
// (in the render cache) to an author, which builds the disc model once and
// writes the disc files once.

#include <string>

#include "platform/win/Types.h"

class CAssetMap;
class CProject;
class IProgress;

class IAuthor {
public:
    virtual ~IAuthor() = default;
    // Builds the disc model from the project and the streams of the cache;
    // a non-zero check asks the author to make sure the stream files can be
    // read.
    virtual BOOL Prepare(CProject* project, CAssetMap* cache, int check) = 0;
    // Writes the disc files, reporting progress; a FALSE answer of the sink's
    // SetProgress cancels.
    virtual BOOL Write(IProgress* progress) = 0;
    // Why the last Write failed, as a sentence for the user; empty when the
    // author cannot tell.
    virtual std::string GetError() const { return {}; }
    // Takes back the disc files the last Write finished, for a build that
    // was cancelled as its disc was done.
    virtual void RemoveDisc() {}
};
