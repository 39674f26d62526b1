/*
 * Hands out one shared session, constructed on the first call.
 */
#include "core/services/QuickTimeSession.h"

const QuickTimeSession& GetQuickTimeSession() {
    static const QuickTimeSession session;
    return session;
}
