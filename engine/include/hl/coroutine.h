// The coroutine types that sequences are built on, as hl::coro::coroutine_handle and so on:
// the standard library's, or, in a standard library that has only <experimental/coroutine>
// (libc++ before 14, as the web build's toolchain ships), the same types from there.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace hl {
namespace coro = std;
}
#else
#include <experimental/coroutine>
namespace hl {
namespace coro = std::experimental;
}
#endif
