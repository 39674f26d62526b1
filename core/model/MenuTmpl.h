#pragma once
// Menu template of project bodies older than version 15: read and
// discarded; nothing is written.

#include "platform/mfc/Object.h"

class CMenuTmpl : public CObject {
    DECLARE_SERIAL(CMenuTmpl)
public:
    CMenuTmpl() = default;
    ~CMenuTmpl() override = default;
    void Serialize(CArchive& ar) override;
};
