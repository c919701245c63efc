#pragma once
// Reading written LUTs back in other programs: OpenColorIO's ociochecklut for `.cube` files,
// and the system C compiler for a DCTL's kernel.
#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "looks/cube_file.h"
#include "platform/colour_cube.h"
#include "support/run_exe.h"

namespace k58::test {

// Colours that probe a table between its lattice points and on its faces.
inline std::vector<std::array<float, 3>> probeColours() {
    return {{0, 0, 0},        {1, 1, 1},          {0.5f, 0.5f, 0.5f}, {0.18f, 0.18f, 0.18f}, {0.9f, 0.1f, 0.3f},
            {0.02f, 0.7f, 1}, {0.33f, 0.66f, 0.99f}, {1, 0, 0},       {0.25f, 0.75f, 0.125f}};
}

// What OpenColorIO makes of a colour through the file; none when it fails.
inline std::optional<std::array<float, 3>> ocioSample(const std::filesystem::path& file, std::array<float, 3> c) {
    const auto run = runProgram("ociochecklut", {file.string(), std::to_string(c[0]), std::to_string(c[1]), std::to_string(c[2])}, 60);
    if (run.status != 0) return std::nullopt;
    std::istringstream in(run.out);
    std::array<float, 3> out{};
    if (!(in >> out[0] >> out[1] >> out[2])) return std::nullopt;
    return out;
}

// A table read the way OpenColorIO reads 3-D LUTs: tetrahedral interpolation between the
// lattice points (on the points themselves every interpolation gives the table's values).
inline std::array<float, 3> tetrahedral(const LookLibrary::CubeData& cube, std::array<float, 3> c) {
    const int n = cube.size;
    int i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const double p = std::clamp(double(c[k]), 0.0, 1.0) * (n - 1);
        i[k] = std::min(int(p), n - 2);
        f[k] = p - i[k];
    }
    auto at = [&](int dr, int dg, int db, int ch) {
        return double(cube.values[4 * std::size_t((i[0] + dr) + n * ((i[1] + dg) + n * (i[2] + db))) + ch]);
    };
    std::array<float, 3> out{};
    const double fr = f[0], fg = f[1], fb = f[2];
    for (int ch = 0; ch < 3; ++ch) {
        const double c000 = at(0, 0, 0, ch), c111 = at(1, 1, 1, ch);
        double v;
        if (fr >= fg && fg >= fb)
            v = (1 - fr) * c000 + (fr - fg) * at(1, 0, 0, ch) + (fg - fb) * at(1, 1, 0, ch) + fb * c111;
        else if (fr >= fb && fb >= fg)
            v = (1 - fr) * c000 + (fr - fb) * at(1, 0, 0, ch) + (fb - fg) * at(1, 0, 1, ch) + fg * c111;
        else if (fb >= fr && fr >= fg)
            v = (1 - fb) * c000 + (fb - fr) * at(0, 0, 1, ch) + (fr - fg) * at(1, 0, 1, ch) + fg * c111;
        else if (fg >= fr && fr >= fb)
            v = (1 - fg) * c000 + (fg - fr) * at(0, 1, 0, ch) + (fr - fb) * at(1, 1, 0, ch) + fb * c111;
        else if (fg >= fb && fb >= fr)
            v = (1 - fg) * c000 + (fg - fb) * at(0, 1, 0, ch) + (fb - fr) * at(0, 1, 1, ch) + fr * c111;
        else
            v = (1 - fb) * c000 + (fb - fg) * at(0, 0, 1, ch) + (fg - fr) * at(0, 1, 1, ch) + fr * c111;
        out[ch] = float(v);
    }
    return out;
}

// OpenColorIO reads the file as we do: at a spread of lattice points the table's own values,
// and between them the same interpolation of them, each within `tolerance`.
inline void expectOCIOAgrees(const std::filesystem::path& file, float tolerance = 1e-4f) {
    const auto ours = LookLibrary::parseCube(file);
    const int n = ours.size;
    std::vector<std::array<float, 3>> probes = probeColours();
    const std::array<int, 3> points[] = {{1, 0, 0}, {n - 2, n / 2, 0}, {0, n - 1, n / 3}, {n / 2, 1, n - 1},
                                         {n - 1, n - 2, n / 2}, {2, n / 3, n - 2}};
    for (const auto& [r, g, b] : points)
        probes.push_back({float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1)});
    for (const auto& c : probes) {
        // The probe as the command line passes it, so both readers see the same input.
        const std::array<float, 3> sent{std::stof(std::to_string(c[0])), std::stof(std::to_string(c[1])),
                                        std::stof(std::to_string(c[2]))};
        const auto theirs = ocioSample(file, sent);
        ASSERT_TRUE(theirs.has_value()) << "ociochecklut could not read " << file;
        const auto mine = tetrahedral(ours, sent);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR((*theirs)[k], mine[k], tolerance)
                << file.filename() << " at " << sent[0] << " " << sent[1] << " " << sent[2];
    }
}

}  // namespace k58::test
