#pragma once
// The expression language: complex-valued formulas over named variables (custom traces,
// calibration-standard models, fit models, realtime evaluations), compiled once and evaluated
// per frequency point.
//
// Plan: Compile scans and parses the text (recursive descent) into a postfix token list, then
// generates per-slot step arrays (operation, constant, variable index). Evaluate runs a slot's
// steps over one value stack per instance: no parsing, lookup or allocation per call, one
// dispatch per step.
//
// The language:
// - Every value is a TComplex. Numbers start with a digit: digits, optionally '.' and digits,
//   optionally E, an optional sign and digits (".5" is no number, "1." is 1). The character
//   after E (or after its sign) is always taken into the number.
// - Names are case-insensitive: letters, then letters, digits and '_'. A name followed by '('
//   calls a one-argument function; otherwise it is a constant (PI, E, J and I, always) or a
//   variable (by name or alias).
// - Operators, loosest first: + -, then * / and the middle dot ("·" in UTF-8 or the single
//   byte 0xB7), then ^; all left-associative (2^3^2 = 64). Prefix signs bind tighter than ^
//   (-2^2 = 4). Space and tab may stand around every token.
// - Faults: the conversion and element functions, EXP, LN, LOG, LG, LB and '/' absorb a
//   floating-point fault and leave their operand as it was (1/0 = 1, LN(0) = 0); the others
//   end the evaluation with the floating-point error (DB(0): "Floating point division by
//   zero"). DEG and RAD of a value with an imaginary part fail with "Complex angle illegal".
//
// The parser reads text typed by users and stored in settings and kit files: any bytes give a
// result or a message, never a crash. Nesting deeper than kMaxNesting levels and texts longer
// than 100,000 bytes fail with "Expression too complex". EvaluateExpressionText below is the
// pure entry point from text to value.
//
// One instance evaluates one slot at a time (the value stack is shared by its slots); use it
// from one thread.

#include "core/complex.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The angular frequency 2π·f of the point being evaluated. The custom traces set it before
// each evaluation; the functions CP, LP, CS and LS divide by it.
struct ExpressionContext {
    double CurrentOmega = 0.0;
};
ExpressionContext& expressionContext();

// An evaluation error that is not a floating-point fault ("Function not defined", "Function not
// compiled", "Complex angle illegal", ...). Floating-point faults raise core::FpError.
class ParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TComplexParser {
public:
    // Parentheses, function calls and prefix signs nested deeper than this fail to compile.
    static constexpr int kMaxNesting = 100;

    // The text that the next Compile translates.
    std::string Expression;

    // Number of function slots. Shrinking releases the slots above N; growing adds empty,
    // not compiled slots; slots below N keep their code.
    int NumberOfFunctions() const { return static_cast<int>(slots_.size()); }
    void SetNumberOfFunctions(int N);

    // Appends a variable (name upper-cased) and returns its index, the position of its value
    // in the array given to Evaluate; -1 when it equals an existing name or alias, -2 for I,
    // J, E and PI.
    int AddVariable(std::string_view Name);
    // Gives the variable Name (the last one of that name) the alias Alias, replacing its old
    // one; returns its index. -3 when Alias is the name of a variable, -2 when no variable is
    // named Name, -1 when Alias is I, J, E or PI.
    int SetAlias(std::string_view Name, std::string_view Alias);
    // Empties the variable table; every slot becomes not compiled.
    void ClearVariables();
    int VariableCount() const { return static_cast<int>(names_.size()); }
    const std::string& VariableName(int i) const { return names_.at(static_cast<size_t>(i)); }
    const std::string& VariableAlias(int i) const { return aliases_.at(static_cast<size_t>(i)); }

    // Translates Expression into slot FuncIndex (the slot table grows as needed). False on an
    // error, with the message for GetErrorMessage and the position for GetErrorPosition; the
    // slot is then not compiled, whatever it held before.
    bool Compile(int FuncIndex);
    bool Compiled(int FuncIndex) const;

    // Runs slot FuncIndex with the variable values Vars (index = registration order) and
    // stores the result in R. False on an error, leaving R unchanged and the text for
    // GetErrorMessage: "Function not defined" (no such slot), "Function not compiled", "Too
    // few variable values" (Count below VariableCount), "Complex angle illegal" or the text of
    // a floating-point fault. Nothing is thrown; per-point callers keep their old value.
    bool TryEvaluate(int FuncIndex, const TComplex* Vars, size_t Count, TComplex& R);
    bool TryEvaluate(int FuncIndex, const TComplexArray& Vars, TComplex& R) {
        return TryEvaluate(FuncIndex, Vars.data(), Vars.size(), R);
    }
    // As TryEvaluate, but an error is raised: core::FpError for a floating-point fault,
    // ParserError for the others.
    void Evaluate(int FuncIndex, const TComplexArray& Vars, TComplex& R);

    // The message of the last failed Compile or evaluation ("" after a successful Compile).
    const std::string& GetErrorMessage() const { return errorMessage_; }
    // The 0-based character index at which the last translation error was found (a middle dot
    // in UTF-8 counts as one character); the length of the text minus 1 after an error of
    // code generation; -1 for an empty text.
    int GetErrorPosition() const { return pos_ - 1; }

private:
    // One step of compiled code.
    struct Step {
        uint8_t op = 0;
        int32_t var = 0; // variable index of a variable step
        TComplex value;  // the number of a number step
    };
    struct Slot {
        std::vector<Step> code;
        bool compiled = false;
    };
    enum class TokenKind : uint8_t { Number, Variable, Constant, Function, Operator, Sign };
    struct Token {
        TokenKind kind;
        char op;        // operator or sign character; constant letter ('P', 'E', 'J')
        int32_t var;    // variable index
        uint32_t first; // first character (index into text_) of a number or function name
        uint32_t count; // its length in characters
    };

    // scanner and grammar (false: error, message and position set)
    void NextCh();
    uint32_t CurrentIndex() const; // 0-based index of the current character (length at the end)
    void SkipBlanks();
    void NextToken();
    bool Fail(const char* message);
    bool ParseExpression(int depth, int level = 0);
    bool ParseUnary(int depth);
    bool ParsePrimary(int depth);
    bool ParseNumber();
    int LookupVariable(std::string_view name) const;
    bool Generate(Slot& slot);
    std::string_view TokenText(const Token& t) const;

    std::vector<std::string> names_;
    std::vector<std::string> aliases_;
    std::vector<Slot> slots_;
    std::vector<TComplex> stack_;
    uint8_t lastFault_ = 0;

    // translation state
    std::vector<Token> tokens_;
    std::string text_; // the text, one byte per character: upper-case ASCII, the dot, others
    int pos_ = 0;      // 1-based index of the current character, 0 before the first
    int ch_ = 0;       // the current character; kEnd at the end of the text
    std::string errorMessage_;
};

// The whole path from untrusted text to a value, for tests and fuzzing: compiles `text` on a
// fresh parser with the variables `names` registered in order and evaluates it once with
// `values` (the value of the i-th registered name at i; a name that AddVariable refuses takes
// no index). False with the message in `error` when the text does not compile or the
// evaluation fails.
bool EvaluateExpressionText(std::string_view text, std::span<const std::string_view> names,
                            std::span<const TComplex> values, TComplex& R, std::string& error);

} // namespace core
