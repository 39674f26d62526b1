#pragma once

// The outside MPEG encoder bridge: serves the rendered frames and sound over
// the frame-server channel, writes a batch job for the outside encoder from a
// job template and runs it; for DVD program streams the encoder writes only
// the video, which is then multiplexed with our sound and sub-pictures by the
// built-in engine. Stills, custom sizes and streams without video go to the
// built-in engine directly.
//
// The program is only ever the one named by our setting "TMpgEnc" (an
// absolute path to an executable file). It runs with an argument list, no
// shell; a path that would change the job's syntax is refused. The encoder's
// exit status and output are checked, a cancel terminates it, and the job,
// frame-server and intermediate video files are removed on every path.

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include "output/frameserve/FrameServe.h"
#include "output/encode/McMpgEngine.h"

// Registers the frame-server reader with the encoder (kept as data) and
// finds the encoder program: the setting "TMpgEnc" when it names an
// executable file by an absolute path. The path goes to *path when given.
BOOL FindExternalEncoder(std::string* path);

class CTMpgEngine : public CMpgEncodeEngine {
public:
    CTMpgEngine();
    ~CTMpgEngine() override;

    int Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
               IProgress* progress) override;
    // The inner engine's text when one was made, else the bridge's own.
    const char* GetError() override;

    BOOL RunEncoder(const char* serverFile, const char* outputPath, BOOL videoOnly);
    BOOL WriteJobFile(const char* jobPath, int templateId);
    // Whether a block opened on this line is to be skipped.
    BOOL SubstituteLine(std::string& line);
    BOOL ReadJobOverrides(const char* file);

    void SetVariable(const std::string& name, const std::string& value) {
        m_variables[name] = value;
    }
    const std::map<std::string, std::string>& GetOverrides() const { return m_overrides; }

protected:
    // Starts the frame server on a fresh channel and writes the channel's
    // name into serverFile (made empty, mode 0600), where the encoder's
    // reader finds it; it answers the reader until StopServing. FALSE (with
    // the error text set, nothing left running) when it cannot start.
    virtual BOOL StartServing(const std::string& serverFile, IVideoSrc* video, IAudioSrc* sound,
                              IProgress* progress);
    // Aborts the channel and waits for the server's worker to end.
    virtual void StopServing();
    // The progress sink answered FALSE while frames were served.
    virtual BOOL IsServingCancelled();

private:
    std::unique_ptr<CMcMpgEngine> MakeInnerEngine();
    void SetJobVariables(const std::string& serverFile, const std::string& outputPath,
                         BOOL videoOnly);

    CFrameServe m_server;
    std::string m_error;
    std::map<std::string, std::string> m_variables;
    std::map<std::string, std::string> m_overrides;
    std::unique_ptr<CMcMpgEngine> m_inner;
    bool m_cancelled = false;
    bool m_outputTaken = false;  // the encoder's output path was cleared for it
};
