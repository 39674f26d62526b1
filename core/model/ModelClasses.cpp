/*
 * Makes the model's classes known by name to the archive code and supplies the two lists that
 * limit which of them a stream may create. Registration is indirect: AddModelClassRegistrar hands
 * over a function pointer, and RegisterModelClasses runs when that pointer is called. The lists
 * are separate from registration and are fetched by reference by whoever reads a body.
 */
#include "core/model/ModelClasses.h"

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/BurnInfo.h"
#include "core/model/CustomizeRandom.h"
#include "core/model/Image.h"
#include "core/model/Image000.h"
#include "core/model/MenuTmpl.h"
#include "core/model/MusicFile.h"
#include "core/model/Poster.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/StyledString.h"
#include "core/model/TextCaption.h"
#include "core/model/Video.h"
#include "services/Startup.h"

// Being registered does not put a class on a list below: CProject, CAlbum and CMenuTmpl, for
// example, are registered here but stand in neither.
void RegisterModelClasses() {
    AfxRegisterClass(RUNTIME_CLASS(CProject));
    AfxRegisterClass(RUNTIME_CLASS(CAlbumGrp));
    AfxRegisterClass(RUNTIME_CLASS(CAlbum));
    AfxRegisterClass(RUNTIME_CLASS(CSlide));
    AfxRegisterClass(RUNTIME_CLASS(CAlbumItem));
    AfxRegisterClass(RUNTIME_CLASS(CImage));
    AfxRegisterClass(RUNTIME_CLASS(CImageSamp));
    AfxRegisterClass(RUNTIME_CLASS(CVideo));
    AfxRegisterClass(RUNTIME_CLASS(CPoster));
    AfxRegisterClass(RUNTIME_CLASS(CTextCaption));
    AfxRegisterClass(RUNTIME_CLASS(CStyledString));
    AfxRegisterClass(RUNTIME_CLASS(CBurnInfo));
    AfxRegisterClass(RUNTIME_CLASS(CMusicFile));
    AfxRegisterClass(RUNTIME_CLASS(CProjMenu));
    AfxRegisterClass(RUNTIME_CLASS(CProjMenuPage));
    AfxRegisterClass(RUNTIME_CLASS(CProjMenuPageItem));
    AfxRegisterClass(RUNTIME_CLASS(CImage000));
    AfxRegisterClass(RUNTIME_CLASS(CCustomizeRandom));
    AfxRegisterClass(RUNTIME_CLASS(CMenuTmpl));
}

const std::vector<const CRuntimeClass*>& ProjectBodyClasses() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<const CRuntimeClass*> classes = {
        RUNTIME_CLASS(CSlide),       RUNTIME_CLASS(CAlbumItem),    RUNTIME_CLASS(CImage),
        RUNTIME_CLASS(CImageSamp),   RUNTIME_CLASS(CVideo),        RUNTIME_CLASS(CPoster),
        RUNTIME_CLASS(CTextCaption), RUNTIME_CLASS(CProjMenuPage), RUNTIME_CLASS(CProjMenuPageItem),
    };
    return classes;
}

const std::vector<const CRuntimeClass*>& SlideBodyClasses() {
    // The project list without the menu page and its button. Slides are stored inside projects
    // too, so a new kind of slide item belongs in both lists.
    static const std::vector<const CRuntimeClass*> classes = {
        RUNTIME_CLASS(CSlide),       RUNTIME_CLASS(CAlbumItem), RUNTIME_CLASS(CImage),
        RUNTIME_CLASS(CImageSamp),   RUNTIME_CLASS(CVideo),     RUNTIME_CLASS(CPoster),
        RUNTIME_CLASS(CTextCaption),
    };
    return classes;
}

void AddModelClassRegistrar() {
    AddClassRegistrar(&RegisterModelClasses);
}
