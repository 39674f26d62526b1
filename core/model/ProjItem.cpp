#include "core/model/ProjItem.h"

IMPLEMENT_DYNAMIC(CProjItem, CObject)
