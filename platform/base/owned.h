// The one owner of the product for anything that is given back through a
// function: a handle (closed, destroyed or deleted by the function of its
// kind), a C stream, a block of a private heap. It releases what it holds
// exactly once, on every path out, so an error path is an early return.
//
// Each service names its owners beside the functions that release them
// (kernel.h, files.h, registry.h, gdi.h); this header depends on nothing.
#pragma once

#include <utility>

namespace hs {

// A releaser for owners whose release needs nothing but the resource.
template <auto Function>
struct ReleaseWith {
    void operator()(auto resource) const { Function(resource); }
};

// Holds a `Resource` (a handle number or a pointer; its zero value is none)
// and gives it to `Release` when it goes. A releaser that needs more than the
// resource (the heap a block came from) carries it.
template <class Resource, class Release>
class Owned {
public:
    Owned() = default;
    // Takes over the resource.
    explicit Owned(Resource resource, Release release = Release{})
        : m_release(std::move(release)), m_resource(resource) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept
        : m_release(std::move(other.m_release)), m_resource(std::exchange(other.m_resource, Resource{})) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.m_resource, Resource{}));
            m_release = std::move(other.m_release);
        }
        return *this;
    }
    ~Owned() { Reset(); }

    // Releases what is held and takes over `resource`.
    void Reset(Resource resource = Resource{}) {
        Resource old = std::exchange(m_resource, resource);
        if (old != Resource{}) m_release(old);
    }
    // Hands the resource to the caller.
    Resource Detach() { return std::exchange(m_resource, Resource{}); }
    // For out parameters: releases what is held first.
    Resource* Out() {
        Reset();
        return &m_resource;
    }

    Resource Get() const { return m_resource; }
    // Where the resource lies, for a reader that must see it replaced.
    const Resource* Address() const { return &m_resource; }
    explicit operator bool() const { return m_resource != Resource{}; }

private:
    [[no_unique_address]] Release m_release;
    Resource m_resource{};
};

}  // namespace hs
