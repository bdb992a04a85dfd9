// Calls Morvalen the way a 32-bit host built by another compiler does: from
// hand-written code that pushes the seven arguments itself, one 4-byte slot
// each, with the stack only 4-byte aligned.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../../src/tracker.h"
#include "cases.h"
#include "host_corpus.h"
#include "library.h"

#if !defined(__i386__)
#error "this test is for 32-bit x86 only"
#endif

// Shared with the assembly below, which addresses it absolutely so that it
// can hand every register to the callee.
struct AsmFrame {
    std::uint32_t fn;
    std::uint32_t args[7];       // as pushed: args[0] is the first argument
    std::uint32_t pad;           // bytes below the 16-aligned point
    std::uint32_t entryEsp;
    std::uint32_t espBeforeCall;
    std::uint32_t espAfterCall;
    std::uint32_t ebx, esi, edi, ebp;  // as the callee left them
};
static_assert(offsetof(AsmFrame, args) == 4, "");
static_assert(offsetof(AsmFrame, pad) == 32, "");
static_assert(offsetof(AsmFrame, entryEsp) == 36, "");
static_assert(offsetof(AsmFrame, espBeforeCall) == 40, "");
static_assert(offsetof(AsmFrame, espAfterCall) == 44, "");
static_assert(offsetof(AsmFrame, ebx) == 48, "");

extern "C" AsmFrame gAsmFrame __asm__("morvalenTestFrame");
extern "C" void asmCall() __asm__("morvalenTestCall");
AsmFrame gAsmFrame;

// Saves the registers its own caller expects kept, aligns ESP to 16, drops
// it by `pad`, pushes the arguments last to first, loads marker values into
// EBX, ESI, EDI and EBP and calls. Afterwards it records ESP and those
// registers, then removes the arguments itself, as cdecl has the caller do.
__asm__(R"(
    .text
    .globl morvalenTestCall
morvalenTestCall:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, morvalenTestFrame+36
    andl $-16, %esp
    subl morvalenTestFrame+32, %esp
    pushl morvalenTestFrame+28
    pushl morvalenTestFrame+24
    pushl morvalenTestFrame+20
    pushl morvalenTestFrame+16
    pushl morvalenTestFrame+12
    pushl morvalenTestFrame+8
    pushl morvalenTestFrame+4
    movl %esp, morvalenTestFrame+40
    movl $0x0b0b0b0b, %ebx
    movl $0x51515151, %esi
    movl $0xd1d1d1d1, %edi
    movl $0xb0b0b0b0, %ebp
    calll *morvalenTestFrame
    movl %esp, morvalenTestFrame+44
    movl %ebx, morvalenTestFrame+48
    movl %esi, morvalenTestFrame+52
    movl %edi, morvalenTestFrame+56
    movl %ebp, morvalenTestFrame+60
    movl morvalenTestFrame+36, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

// The marker values the assembly loads before the call.
constexpr std::uint32_t kEbx = 0x0b0b0b0b, kEsi = 0x51515151,
                        kEdi = 0xd1d1d1d1, kEbp = 0xb0b0b0b0;

std::uint32_t slot(const void *p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Runs one call through the assembly with ESP at `residue` modulo 16 at the
// call instruction, and checks what the callee left behind.
struct AsmCaller {
    std::uint32_t residue;

    void operator()(const float *h, const float *l, const void *r, float f1,
                    float f2, std::int32_t n, float *out) {
        AsmFrame &f = gAsmFrame;
        std::memset(&f, 0, sizeof f);
        f.fn = slot(reinterpret_cast<const void *>(library()));
        f.args[0] = slot(h);
        f.args[1] = slot(l);
        f.args[2] = slot(r);
        f.args[3] = cases::bitsOf(f1);  // 32-bit floats, not widened
        f.args[4] = cases::bitsOf(f2);
        f.args[5] = static_cast<std::uint32_t>(n);
        f.args[6] = slot(out);
        // 16-aligned minus pad minus 28 bytes of arguments is the residue.
        f.pad = (4 - residue) & 15;
        asmCall();
        EXPECT_EQ(f.espBeforeCall % 16, residue);
        EXPECT_EQ(f.espAfterCall, f.espBeforeCall)
            << "the callee moved ESP: not cdecl";
        EXPECT_EQ(f.ebx, kEbx);
        EXPECT_EQ(f.esi, kEsi);
        EXPECT_EQ(f.edi, kEdi);
        EXPECT_EQ(f.ebp, kEbp);
    }
};

TEST(HostCall, TheCorpusFromAssemblyWithAMisalignedStack) {
    for (std::uint32_t residue : {4u, 8u, 12u, 0u}) {
        hostcorpus::expectCorpus(
            "assembly, ESP at " + std::to_string(residue) + " modulo 16",
            [&](const hostcorpus::Entry &e) {
                SCOPED_TRACE(e.label);
                return cases::run(e.call, AsmCaller{residue}, &gAsmFrame);
            });
    }
}

// Long enough for the library to take the AVX build where the CPU has it,
// whose code must align its own stack: entered from one aligned to 4 only.
TEST(HostCall, LongCallsFromAssemblyMatchTheModel) {
    for (std::uint32_t residue : {4u, 8u, 12u, 0u}) {
        const cases::Call c =
            cases::walk(residue + 1, morvalen::kAvxFromBars + 1000 * residue, 3, 20);
        std::vector<float> actual = cases::run(c, AsmCaller{residue});
        ASSERT_EQ(cases::firstMismatch(cases::runModel(c), actual), "")
            << c.barCount << " bars, ESP at " << residue << " modulo 16";
    }
}

}  // namespace
