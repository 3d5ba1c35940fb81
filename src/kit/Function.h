#pragma once

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmora
{
/** Thrown when an empty `Function` is called. */
class BadFunctionCall : public std::exception
{
};

namespace detail
{
/** The owned, type-erased implementation object behind a `Function`. */
template <typename Result, typename... Args>
struct FunctionImpl
{
    /** The polymorphic base: one call operation. */
    struct ImplBase
    {
        virtual ~ImplBase() = default;
        virtual Result call (Args... args) = 0;
    };

    /** Holds the stored callable. */
    template <typename Callable>
    struct Impl final : ImplBase
    {
        explicit Impl (Callable&& c) : callable (std::move (c)) {}
        explicit Impl (const Callable& c) : callable (c) {}
        Result call (Args... args) override { return callable (std::forward<Args> (args)...); }

        Callable callable;
    };
};
} // namespace detail

template <typename Signature>
class Function;

/** The kit's move-only, type-erased callable, used for message-box and overlay callbacks. Moving
    transfers the implementation and leaves the source empty; calling an empty one throws
    `BadFunctionCall`. [any thread; constructing from a callable allocates] */
template <typename Result, typename... Args>
class Function<Result (Args...)>
{
public:
    /** An empty function. */
    Function() = default;
    /** An empty function. */
    Function (std::nullptr_t) {}

    /** Stores a copy (or the moved value) of `callable`. Allocates. */
    template <typename Callable,
              typename = std::enable_if_t<! std::is_same_v<std::decay_t<Callable>, Function>
                                          && ! std::is_same_v<std::decay_t<Callable>, std::nullptr_t>>>
    Function (Callable&& callable)
        : impl (std::make_unique<typename detail::FunctionImpl<Result, Args...>::template Impl<std::decay_t<Callable>>> (
            std::forward<Callable> (callable)))
    {
    }

    Function (Function&& other) noexcept = default;
    Function& operator= (Function&& other) noexcept = default;
    Function (const Function&) = delete;
    Function& operator= (const Function&) = delete;

    virtual ~Function() = default;

    /** True when a callable is stored. */
    explicit operator bool() const noexcept { return impl != nullptr; }

    /** Calls the stored callable; throws `BadFunctionCall` when empty. */
    Result operator() (Args... args) const
    {
        if (impl == nullptr)
            throw BadFunctionCall();

        return impl->call (std::forward<Args> (args)...);
    }

private:
    std::unique_ptr<typename detail::FunctionImpl<Result, Args...>::ImplBase> impl;
};
} // namespace velmora
