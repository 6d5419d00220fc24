#pragma once

#include <memory>

namespace osys::ocl {
class Evaluator;
struct Limits;
} // namespace osys::ocl

// While it lives, the evaluator runs a caller's own text (an automation client's expression, an
// expression to lock by) within bounds lowered for outside input: steps (which bound the time),
// collection size, text length and nesting; the evaluator's own bounds come back when it goes.
class TClientOclScope {
public:
    explicit TClientOclScope(osys::ocl::Evaluator* evaluator);
    ~TClientOclScope();
    TClientOclScope(const TClientOclScope&) = delete;
    TClientOclScope& operator=(const TClientOclScope&) = delete;

    static constexpr int MaxSteps = 1'000'000;
    static constexpr int MaxItems = 100'000;
    static constexpr int MaxTextLength = 1'000'000;
    static constexpr int MaxDepth = 200;

private:
    osys::ocl::Evaluator* evaluator_;
    std::unique_ptr<osys::ocl::Limits> saved_;
};
