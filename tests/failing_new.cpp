#include "failing_new.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

long allocations = 0;  // asked for since the process began
long firstToFail = 0;  // the number of the first that fails; 0 for none
bool environmentRead = false;

// Read at the first allocation, which may come before main.
void readEnvironment() {
  environmentRead = true;
  if (const char* nth = std::getenv("BST_FAIL_ALLOCATION"); nth != nullptr) {
    firstToFail = std::strtol(nth, nullptr, 10);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  if (!environmentRead) {
    readEnvironment();
  }
  ++allocations;
  if (firstToFail > 0 && allocations >= firstToFail) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size); memory != nullptr) {
    return memory;
  }
  throw std::bad_alloc();
}

// The other forms, so that every allocation is counted and every one is
// freed as it was made, as a sanitizer checks.
void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

void operator delete[](void* memory) noexcept { std::free(memory); }

void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }

void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }

namespace failing_new {

Scope::Scope(long nth) : start_(allocations) { firstToFail = allocations + nth; }

Scope::~Scope() { firstToFail = 0; }

long Scope::asked() const { return allocations - start_; }

}  // namespace failing_new
