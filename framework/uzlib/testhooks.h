#pragma once
// Hooks for tests that need to reach framework internals: a pending cached attribute, the
// waiters of a model lock. Nothing in the framework uses them; the test doubles live in
// tests/support.
#include "platform/export.h"
#include "uzlib/attribute.h"
#include "uzlib/modelcontext.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0::testhooks {

// Starts a pending cached attribute for `attribute`: a copy of it (same class and value)
// that stands in for its value until the pending state ends; returns the copy, whose value
// the test may change. Null when the attribute cannot be copied.
YV_TEST_API SmartPtr<Attribute> startPendingCachedAttribute(Attribute& attribute);
// Ends it without copying anything back: the info leaves the attribute and the framework's
// pending flag is cleared.
YV_TEST_API void endPendingCachedAttribute(Attribute& attribute);

// Threads blocked right now until they may take the context's model lock: a test waits for
// a thread to be held up at the lock rather than sleeping and hoping it got there.
YV_TEST_API int modelLockWaiters(const ModelContext& context);

}  // namespace uZv7m5p1i3199t0::testhooks
