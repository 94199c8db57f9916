// Agreement with scikit-rf: reference values made once by make_golden_vectors.py and
// make_port_extension_vectors.py.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cal_test_support.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "calibration/error_terms.h"
#include "calibration/port_extension.h"
#include "engine/measurement_data.h"

namespace {

using namespace calibration;
using namespace caltest;

constexpr double kTolerance = 1e-12;

// One record: the numbers after the tag; complex values are consecutive pairs.
struct Record {
    // A flat list, so indices count numbers and not values: Complex(5) pairs v[5] with v[6], and
    // the next complex value starts at 7. at() throws on a short record instead of reading past
    // its end.
    std::vector<double> v;
    double Real(size_t k) const { return v.at(k); }
    TComplex Complex(size_t k) const { return Cmplx(v.at(k), v.at(k + 1)); }
};

const std::map<std::string, std::vector<Record>>& GoldenRecords() {
    // Both files are parsed once, at the first call, and merged by tag. A file that cannot be
    // opened just yields no lines; the gap shows up when Records finds no entry for the tag.
    static const std::map<std::string, std::vector<Record>> records = [] {
        std::map<std::string, std::vector<Record>> out;
        for (const char* file : {"golden_vectors.txt", "port_extension_vectors.txt"}) {
            std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/calibration/" + file);
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] == '#') continue;
                std::istringstream s(line);
                // Keeps the decimal point whatever the global locale is; under a decimal comma,
                // 0.5 would stop after the 0.
                s.imbue(std::locale::classic());
                std::string tag;
                s >> tag;
                Record r;
                double x;
                while (s >> x)
                    r.v.push_back(x);
                out[tag].push_back(std::move(r));
            }
        }
        return out;
    }();
    return records;
}

// Checks the records of one tag and hands them out. The checks are non-fatal: an unknown tag
// records a failure and returns a static empty list, so a caller's loop runs zero times. A line
// cut short by a word that is not a number is caught by the field count.
const std::vector<Record>& Records(const std::string& tag, size_t fields) {
    const auto& all = GoldenRecords();
    const auto it = all.find(tag);
    static const std::vector<Record> none;
    if (it == all.end()) {
        ADD_FAILURE() << "no " << tag << " records in the golden vectors";
        return none;
    }
    EXPECT_GE(it->second.size(), 200u);
    for (const Record& r : it->second)
        EXPECT_EQ(r.v.size(), fields) << tag;
    return it->second;
}

class GoldenVectors : public ::testing::Test {
protected:
    void TearDown() override { ResetSharedState(0); }
};

// Record: f DelayOpen DelayShort R_Load C_Load Mo Ms Ml M directivity sourcematch tracking G
TEST_F(GoldenVectors, OnePortTermsAndCorrection) {
    int ideal = 0, simple = 0;
    for (const Record& r : Records("ONEPORT", 5 + 2 * 8)) {
        ResetSharedState(1);
        CalibrationData& c = cal();
        CalKit& k = kit();
        engine::measurement().Freq[0] = r.Real(0);
        // The exact comparison works because 0 and 50 are read without rounding. One nonzero delay
        // is enough to send a record to model 0, where the four kit values take effect, instead of
        // model 1 with ideal standards.
        const bool isIdeal = r.Real(1) == 0 && r.Real(2) == 0 && r.Real(3) == 50 && r.Real(4) == 0;
        k.CalStandardModel = isIdeal ? 1 : 0;
        k.IdealStandards = isIdeal;
        k.DelayOpen = r.Real(1);
        k.DelayShort = r.Real(2);
        k.R_Load = r.Real(3);
        k.C_Load = r.Real(4);
        c.CalOpen[0][0] = r.Complex(5);
        c.CalShort[0][0] = r.Complex(7);
        c.CalLoad[0][0] = r.Complex(9);
        c.CalDirection = 0;
        CalcReflectionTerms();
        (isIdeal ? ideal : simple)++;

        // The expressions below fit a map from the true G to the measured M = (G + C) / (A*G + B):
        // at G = 0 it gives the directivity C/B, and its slope there is the tracking (B - A*C)/B².
        // With A = 0, B = 1, C = 0 it is the identity, with directivity 0 and tracking 1.
        const TComplex A = c.ReflTermA[0][0], B = c.ReflTermB[0][0], C = c.ReflTermC[0][0];
        EXPECT_TRUE(Near(C / B, r.Complex(13), kTolerance)) << "directivity";
        TComplex es;
        SourceMatchTerm(0, 0, es);
        EXPECT_TRUE(Near(es, r.Complex(15), kTolerance)) << "source match";
        EXPECT_TRUE(Near((B - A * C) / (B * B), r.Complex(17), kTolerance)) << "tracking";
        TComplex g;
        CorrectReflectionValue(r.Complex(11), 0, g);
        EXPECT_TRUE(Near(g, r.Complex(19), kTolerance)) << "corrected";
    }
    // Both kinds need more than 100 records, or one of the two models could pass almost untested.
    EXPECT_GT(ideal, 100);
    EXPECT_GT(simple, 100);
}

// A thru whose transmission and reflection the test gives per point, as the kit's arbitrary
// model would; open, short and load ideal.
class TableThru : public StandardExpressions {
public:
    std::vector<TComplex> T, R;
    void StandardExprValue(int n, int, TComplex& G) override {
        if (n == 1)
            G = Cmplx(1, 0);
        else if (n == 2)
            G = Cmplx(-1, 0);
        else if (n == 3)
            G = Cmplx(0, 0);
    }
    void ThruExprValue(int i, TComplex& t, TComplex& r) override {
        t = T[i];
        r = R[i];
    }
};

// Record: T R Mo1 Ms1 Ml1 Mo2 Ms2 Ml2 thru11 thru21 thru12 thru22 dut11 dut21 dut12 dut22
//         ref11 ref21 ref12 ref22 loadmatchfwd loadmatchrev
void CheckTwelveTerm(const std::string& tag, bool flush) {
    // The records become the points of one sweep and are corrected in a single pass. Path 0 holds
    // the port 1 side and the forward direction, path 2 the port 2 side and the reverse.
    const std::vector<Record>& records = Records(tag, 2 * 22);
    const int n = static_cast<int>(records.size());
    ResetSharedState(n);
    CalibrationData& c = cal();
    engine::MeasurementData& m = engine::measurement();
    TableThru thru;
    // With flush the kit stays as ResetSharedState left it; otherwise model 2 asks Expressions for
    // the standards. thru is still empty here, and the loop below fills it before anything is
    // evaluated.
    if (!flush) {
        kit().CalStandardModel = 2;
        kit().IdealStandards = false;
        kit().Expressions = &thru;
    }
    for (int i = 0; i < n; ++i) {
        const Record& r = records[i];
        thru.T.push_back(r.Complex(0));
        thru.R.push_back(r.Complex(2));
        if (flush) {
            // The flush calculation takes no T or R from the record, so the record must state a
            // perfect thru for its references to apply.
            EXPECT_EQ(r.Complex(0), Cmplx(1, 0));
            EXPECT_EQ(r.Complex(2), Cmplx(0, 0));
        }
        c.CalOpen[0][i] = r.Complex(4);
        c.CalShort[0][i] = r.Complex(6);
        c.CalLoad[0][i] = r.Complex(8);
        c.CalOpen[2][i] = r.Complex(10);
        c.CalShort[2][i] = r.Complex(12);
        c.CalLoad[2][i] = r.Complex(14);
        c.CalThruMatch[0][i] = r.Complex(16); // s11 with the thru
        c.CalThru[0][i] = r.Complex(18);      // s21
        c.CalThru[2][i] = r.Complex(20);      // s12
        c.CalThruMatch[2][i] = r.Complex(22); // s22
        // RawData is ordered S21, S11, S12, S22 while the record lists 11, 21, 12, 22, hence the
        // crossed indices 1 and 0. CalibratedS below has the same order.
        m.RawData[1][i] = r.Complex(24);
        m.RawData[0][i] = r.Complex(26);
        m.RawData[2][i] = r.Complex(28);
        m.RawData[3][i] = r.Complex(30);
    }
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet;
    // CalcReflectionTerms solves the path named by CalDirection, so it runs once per path.
    // Direction 0 is set again before the sources are chosen and the points corrected.
    for (int dir : {0, 2}) {
        c.CalDirection = dir;
        CalcReflectionTerms();
    }
    c.CalDirection = 0;
    ASSERT_TRUE(SelectCalTermSources(c));
    CorrectAllPointsTwoPort();
    for (int i = 0; i < n; ++i) {
        const Record& r = records[i];
        EXPECT_TRUE(Near(m.CalibratedS[1][i], r.Complex(32), kTolerance)) << tag << " S11 " << i;
        EXPECT_TRUE(Near(m.CalibratedS[0][i], r.Complex(34), kTolerance)) << tag << " S21 " << i;
        EXPECT_TRUE(Near(m.CalibratedS[2][i], r.Complex(36), kTolerance)) << tag << " S12 " << i;
        EXPECT_TRUE(Near(m.CalibratedS[3][i], r.Complex(38), kTolerance)) << tag << " S22 " << i;
        // The forward load match is read through LoadMatchTerm and the reverse one through
        // CorrectThruMatchPoint, so both routes are compared with the references.
        TComplex lf, lr;
        LoadMatchTerm(i, 0, 0, lf);
        CorrectThruMatchPoint(i, 2, lr);
        EXPECT_TRUE(Near(lf, r.Complex(40), kTolerance)) << tag << " forward load match " << i;
        EXPECT_TRUE(Near(lr, r.Complex(42), kTolerance)) << tag << " reverse load match " << i;
    }
}

TEST_F(GoldenVectors, TwelveTermFlushThru) {
    CheckTwelveTerm("TWELVE_FLUSH", true);
}

TEST_F(GoldenVectors, TwelveTermNonIdealReciprocalThru) {
    CheckTwelveTerm("TWELVE_THRU", false);
}

// Record: Mo Ms Ml thru11 thru21 dut11 dut21 ref21
TEST_F(GoldenVectors, EnhancedResponseWithMeasuredLoadMatch) {
    const std::vector<Record>& records = Records("ENHANCED", 2 * 8);
    const int n = static_cast<int>(records.size());
    ResetSharedState(n);
    CalibrationData& c = cal();
    c.CalOptDisplay = 2;
    for (int i = 0; i < n; ++i) {
        const Record& r = records[i];
        c.CalOpen[0][i] = r.Complex(0);
        c.CalShort[0][i] = r.Complex(2);
        c.CalLoad[0][i] = r.Complex(4);
        c.CalThruMatch[0][i] = r.Complex(6);
        c.CalThru[0][i] = r.Complex(8);
    }
    // Just path 0 is calibrated, and the load match comes from the thru reflection in
    // CalThruMatch. The scheme is updated after the active bits are set, because it is derived
    // from them.
    c.CalActive[0] = kCalOnePathSet;
    UpdateCalSchemes(c);
    CalcReflectionTerms();
    for (int i = 0; i < n; ++i) {
        const Record& r = records[i];
        TComplex x;
        // Transmission goes in first and reflection second, the reverse of the record's order.
        CorrectTransmissionPoint(r.Complex(12), r.Complex(10), i, true, x);
        EXPECT_TRUE(Near(x, r.Complex(14), kTolerance)) << "point " << i;
    }
}

// Record: f CalTThru CalDelThru V iso_cur iso_master thru_cur thru_master out0 .. out8
TEST_F(GoldenVectors, ResponseSchemes) {
    // Current and master isolation/thru bits that select each scheme.
    const int bits[9][2] = {{0, 0},
                            {0, kCalIsolationBit},
                            {0, kCalThruBit},
                            {0, kCalIsolationBit | kCalThruBit},
                            {kCalIsolationBit, 0},
                            {kCalIsolationBit, kCalThruBit},
                            {kCalThruBit, 0},
                            {kCalThruBit, kCalIsolationBit},
                            {kCalIsolationBit | kCalThruBit, 0}};
    for (const Record& r : Records("SCHEME", 3 + 2 * 14)) {
        // Each record runs on both paths with the same expected outputs. The current set sits at
        // index path and the master set at path + 1, so path 2 uses rows 2 and 3.
        for (int path : {0, 2}) {
            ResetSharedState(1);
            CalibrationData& c = cal();
            CalKit& k = kit();
            k.CalStandardModel = 0;
            k.IdealStandards = false;
            k.CalTThru = r.Real(1);
            k.CalDelThru = r.Real(2);
            engine::measurement().Freq[0] = r.Real(0);
            c.CalDirection = path;
            c.CalIsolation[path][0] = r.Complex(5);
            c.CalIsolation[path + 1][0] = r.Complex(7);
            c.CalThru[path][0] = r.Complex(9);
            c.CalThru[path + 1][0] = r.Complex(11);
            for (int s = 0; s < 9; ++s) {
                // CalActive is indexed by path, but MasterCalActive and CalScheme by path / 2. The
                // row number in bits is the expected scheme: row 4 has current isolation and no
                // master bits, must select scheme 4, and is compared with the output at 13 + 2*4 =
                // 21.
                c.CalActive[path] = bits[s][0];
                c.MasterCalActive[path / 2] = bits[s][1];
                UpdateCalSchemes(c);
                ASSERT_EQ(c.CalScheme[path / 2], s);
                TComplex x;
                CorrectTransmissionPoint(r.Complex(3), Cmplx(0, 0), 0, false, x);
                EXPECT_TRUE(Near(x, r.Complex(13 + 2 * s), kTolerance)) << "scheme " << s;
                EXPECT_EQ(engine::measurement().CalibratedS[path][0], x);
            }
        }
    }
}

// Record: f d1 d2 meas11 meas21 meas12 meas22 dut11 dut21 dut12 dut22. The port extensions of
// delays d1 and d2 (reference 0) equal scikit-rf's de-embedding of matched lossless lines of
// those delays from both ports: through ApplyPortExtensions and through the factor table
// that the single-path point processors use.
TEST_F(GoldenVectors, PortExtensionsDeembedMatchedLines) {
    PortExtension& p = portExtension();
    // The port extension is shared too; it is overwritten for each record, and this copy goes back
    // at the end.
    const PortExtension saved = p;
    int negative = 0;
    for (const Record& r : Records("PORTEXT", 19)) {
        ResetSharedState(1);
        engine::MeasurementData& m = engine::measurement();
        m.Freq[0] = r.Real(0);
        p = PortExtension{};
        p.PortExtOn = true;
        p.PortExtDelay1 = r.Real(1);
        p.PortExtDelay2 = r.Real(2);
        // Counts a record once if either delay is negative; the check after the loop makes sure
        // that negative delays were really tested.
        negative += p.PortExtDelay1 < 0 || p.PortExtDelay2 < 0;
        // CalibratedS and the data-space blocks are ordered S21, S11, S12, S22.
        const TComplex meas[4] = {r.Complex(5), r.Complex(3), r.Complex(7), r.Complex(9)};
        const TComplex dut[4] = {r.Complex(13), r.Complex(11), r.Complex(15), r.Complex(17)};
        for (int b = 0; b < 4; ++b)
            m.CalibratedS[static_cast<size_t>(b)][0] = meas[b];
        ApplyPortExtensions();
        p.PortExtFactors.assign(6, 0.0);
        UpdatePortExtFactors();
        // A transmission crosses each line once and a reflection crosses its own port's line
        // twice, so S21 and S12 share an angle while S11 and S22 have their own. With f = 1 GHz,
        // d1 = 250 ps and d2 = 0, S21 turns by 90° and S11 by 180°.
        const PortExtAngle kinds[4] = {kPortExtTrans, kPortExtRefl1, kPortExtTrans, kPortExtRefl2};
        for (int b = 0; b < 4; ++b) {
            SCOPED_TRACE(testing::Message() << "f " << r.Real(0) << " block " << b);
            // With one point per block, block b is the single element b of DataSpaces.
            EXPECT_TRUE(Near(m.DataSpaces[static_cast<size_t>(b)], dut[b], kTolerance));
            EXPECT_TRUE(Near(PortExtRotate(meas[b], 0, kinds[b]), dut[b], kTolerance));
        }
    }
    EXPECT_GT(negative, 10);
    p = saved;
}

} // namespace
