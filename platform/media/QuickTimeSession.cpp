/*
 * Builds the shared session on first use and returns it afterwards.
 */
#include "platform/media/QuickTimeSession.h"

const QuickTimeSession& GetQuickTimeSession() {
    static const QuickTimeSession session;
    return session;
}
