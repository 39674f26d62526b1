#pragma once

// Base of the program's documents. An archive can point at the document it
// is reading or writing (CArchive::m_pDocument); serialisers reach the
// document's state through it.

#include "platform/mfc/Object.h"

class CDocument : public CObject {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    ~CDocument() override = default;
};
