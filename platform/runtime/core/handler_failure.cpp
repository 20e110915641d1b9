/*
 * Turns an exception that escaped a handler into a message for the user, worded by the exception's
 * kind, and shows it in a message box over the owning window.
 */
#include "platform/runtime/core/handler_failure.h"

#include <new>
#include <system_error>

namespace veil::platform {

Text handlerFailureText(const std::exception_ptr& failure)
{
    // "操作未能完成：" + what failed + "。"
    const Text head = "\xB2\xD9\xD7\xF7\xCE\xB4\xC4\xDC\xCD\xEA\xB3\xC9\xA3\xBA";
    const Text end = "\xA1\xA3";
    try {
        // Rethrowing the stored exception lets the catch clauses sort it by type; any other kind
        // falls through to the general text.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return head + "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3" + end; // 内存不足
    } catch (const std::length_error&) {
        return head + "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3" + end; // 内存不足: a size past what can be held
    } catch (const std::system_error&) {
        return head + "\xCF\xB5\xCD\xB3\xB3\xF6\xB4\xED" + end; // 系统出错
    } catch (...) {
    }
    return head + "\xB3\xCC\xD0\xF2\xC4\xDA\xB2\xBF\xB3\xF6\xB4\xED" + end; // 程序内部出错
}

void reportHandlerFailure(Runtime& runtime, Window& owner, const Text& title,
                          const std::exception_ptr& failure)
{
    try {
        runtime.messageBox(owner, handlerFailureText(failure), title, Buttons::Ok);
    } catch (...) {
        // If the message box itself fails, the handler's own exception is thrown on instead of the
        // box's.
        std::rethrow_exception(failure);
    }
}

} // namespace veil::platform
