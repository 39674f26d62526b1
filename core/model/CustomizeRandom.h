#pragma once
// Random-effect customisation of project bodies older than version 15: read
// and discarded; nothing is written.

#include "platform/mfc/Object.h"

class CCustomizeRandom : public CObject {
    DECLARE_SERIAL(CCustomizeRandom)
public:
    CCustomizeRandom() = default;
    ~CCustomizeRandom() override = default;
    void Serialize(CArchive& ar) override;
};
