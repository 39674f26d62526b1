/*
 * Looks up the caller's message functions by name; each slot starts as a function that ignores its
 * arguments, so a null resolver or unknown name still leaves something callable.
 */
#include "platform/codec/CodecLib.h"

namespace pixvane::codec {
namespace {

void Drop(const char*, ...) {}

}  // namespace

Messages FetchMessages(CodecResolver resolve) {
    Messages m{Drop, Drop, Drop};
    if (!resolve)
        return m;
    if (CodecFunction f = resolve("err_printf"))
        m.err = reinterpret_cast<CodecPrintf>(f);
    if (CodecFunction f = resolve("wrn_printf"))
        m.wrn = reinterpret_cast<CodecPrintf>(f);
    if (CodecFunction f = resolve("inf_printf"))
        m.inf = reinterpret_cast<CodecPrintf>(f);
    return m;
}

}  // namespace pixvane::codec
