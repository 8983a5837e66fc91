#pragma once

// A global operator new that fails on demand, for the tests of what the
// program does where memory is exhausted. Linked into a test binary, it
// fails nothing until a Scope says so. Linked into the program, it fails
// the allocation that the environment variable BST_FAIL_ALLOCATION=N
// numbers (counting from 1 at the start of the process) and every one
// after it.

namespace failing_new {

// While it lives, the allocation numbered `nth` from its start, and every
// one after it, throws std::bad_alloc. Whatever the test itself allocates
// fails too, so it asserts outside the scope.
class Scope {
public:
  explicit Scope(long nth = 1);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // How many allocations were asked for since the scope began.
  [[nodiscard]] long asked() const;

private:
  long start_;
};

}  // namespace failing_new
