// Calls into a window system whose connection may break inside them (the
// window's Xlib under SDL, the desktop widget's GDK). The toolkit would end
// the process in the failing call; inside a guarded call the broken
// connection's handler jumps back to the call's caller instead, which goes
// on without the display, so the loop ends the run cleanly. Nothing goes
// back into the toolkit after that.
//
// Per thread: the connection may be found broken on another thread than the
// one inside the guarded call (SDL wakes its wait from a thread of its own),
// and a jump may only land on the stack of the thread that armed it.
#pragma once

#include <atomic>
#include <csetjmp>

namespace homescreen {

inline thread_local bool t_displayCallArmed = false;
inline thread_local jmp_buf t_displayCallEscape;

// From the broken connection's handler: back into this thread's guarded
// call, if it is inside one; returns when it is not.
inline void LeaveGuardedDisplayCall() {
    if (!t_displayCallArmed) return;
    t_displayCallArmed = false;
    longjmp(t_displayCallEscape, 1);
}

// Runs `call` guarded; false when the display was gone already or the
// connection broke inside it. The call keeps no object with a destructor
// alive across the toolkit's calls.
template <typename Call>
bool GuardedDisplayCall(const std::atomic<bool>& displayGone, Call call) {
    if (displayGone) return false;
    if (setjmp(t_displayCallEscape) != 0) return false;
    t_displayCallArmed = true;
    call();
    t_displayCallArmed = false;
    return true;
}

}  // namespace homescreen
