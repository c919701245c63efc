#!/usr/bin/python3
"""Converts the 128-number face recognition network that @vladmandic/face-api ships
(model/face_recognition_model-weights_manifest.json and its .bin: a ResNet port of dlib's
public-domain face recognition model, weights only, no graph) to ONNX, NCHW, opset 11, in a
form OpenCV's DNN module reads.

The layers are the package's own (src/faceRecognitionNet): a 7x7 stride-2 convolution, a 3x3
max pool, residual blocks at 32, 64, 128 and 256 channels (the "down" blocks halve the size with
a stride-2 convolution beside a 2x2 average pool of their input, zero-padded in channels and,
where the sizes differ, in the last row and column), a global mean and a 256x128 matrix. Every
convolution is followed by a per-channel scale and offset, folded into it here.

The network takes a 150x150 RGB face, each channel less its mean (122.782, 117.001, 104.298) and
divided by 255; the caller prepares that. With --check it writes the reference outputs of a plain
NumPy reading of the same layers (NHWC, as the package computes them) for the fixed inputs the
vision test makes.

Usage: face_recognition_to_onnx.py MANIFEST.json OUT.onnx [--check OUT.check]
"""
import argparse
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

SIDE = 150


def fail(text):
    sys.stderr.write("face_recognition_to_onnx: %s\n" % text)
    sys.exit(1)


def read_weights(manifest_path):
    folder = os.path.dirname(manifest_path)
    weights = {}
    for group in json.load(open(manifest_path)):
        data = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            shape = [int(d) for d in w["shape"]]
            count = int(np.prod(shape)) if shape else 1
            q = w.get("quantization")
            if q:
                qtype = {"float16": np.float16, "uint8": np.uint8, "uint16": np.uint16}[q["dtype"]]
                raw = np.frombuffer(data, qtype, count, offset)
                offset += raw.nbytes
                values = raw.astype(np.float32) if q["dtype"] == "float16" else raw.astype(np.float32) * q["scale"] + q["min"]
            else:
                values = np.frombuffer(data, np.float32, count, offset).copy()
                offset += values.nbytes
            weights[w["name"]] = values.reshape(shape).astype(np.float32)
        if offset != len(data):
            fail("the weights of %s do not fill their file" % group["paths"])
    return weights


# The blocks in order: (name, kind) with kind "down" or "same".
BLOCKS = [("conv32_1", "same"), ("conv32_2", "same"), ("conv32_3", "same"),
          ("conv64_down", "down"), ("conv64_1", "same"), ("conv64_2", "same"), ("conv64_3", "same"),
          ("conv128_down", "down"), ("conv128_1", "same"), ("conv128_2", "same"),
          ("conv256_down", "down"), ("conv256_1", "same"), ("conv256_2", "same"),
          ("conv256_down_out", "down")]


def folded(w, prefix):
    """The convolution's HWIO filters and bias with the scale layer folded in."""
    try:
        f = w[prefix + "/conv/filters"]
        b = w[prefix + "/conv/bias"]
        s = w[prefix + "/scale/weights"]
        o = w[prefix + "/scale/biases"]
    except KeyError as e:
        fail("no weight %s" % e)
    return f * s, b * s + o


# ---- the NumPy reading (NHWC) ---------------------------------------------------------------

def np_conv(x, f, b, stride, same):
    kh, kw = f.shape[:2]
    if same:
        x = np.pad(x, ((0, 0), (kh // 2, kh // 2), (kw // 2, kw // 2), (0, 0)))
    n, h, wd, c = x.shape
    oh, ow = (h - kh) // stride + 1, (wd - kw) // stride + 1
    out = np.zeros((n, oh, ow, f.shape[3]), np.float64)
    for i in range(kh):
        for j in range(kw):
            patch = x[:, i:i + stride * (oh - 1) + 1:stride, j:j + stride * (ow - 1) + 1:stride, :]
            out += np.tensordot(patch, f[i, j], axes=([3], [0]))
    return (out + b).astype(np.float32)


def np_pool(x, k, stride, kind):
    n, h, w, c = x.shape
    oh, ow = (h - k) // stride + 1, (w - k) // stride + 1
    parts = [x[:, i:i + stride * (oh - 1) + 1:stride, j:j + stride * (ow - 1) + 1:stride, :]
             for i in range(k) for j in range(k)]
    return np.max(parts, axis=0) if kind == "max" else np.mean(parts, axis=0)


def run_numpy(w, x):
    relu = lambda v: np.maximum(v, 0)
    out = relu(np_conv(x, *folded(w, "conv32_down"), 2, False))
    out = np_pool(out, 3, 2, "max")
    for name, kind in BLOCKS:
        inner = relu(np_conv(out, *folded(w, name + "/conv1"), 2 if kind == "down" else 1, kind != "down"))
        inner = np_conv(inner, *folded(w, name + "/conv2"), 1, True)
        if kind == "down":
            pooled = np_pool(out, 2, 2, "avg")
            dh, dw = pooled.shape[1] - inner.shape[1], pooled.shape[2] - inner.shape[2]
            inner = np.pad(inner, ((0, 0), (0, dh), (0, dw), (0, 0)))
            pooled = np.pad(pooled, ((0, 0), (0, 0), (0, 0), (0, inner.shape[3] - pooled.shape[3])))
            out = relu(inner + pooled)
        else:
            out = relu(inner + out)
    return out.mean(axis=(1, 2)) @ w["fc"]


# ---- the ONNX graph (NCHW) ------------------------------------------------------------------

class Writer:
    def __init__(self, w):
        self.w = w
        self.nodes, self.inits = [], []
        self.count = 0

    def name(self, base):
        self.count += 1
        return "%s_%d" % (base, self.count)

    def const(self, array, base):
        n = self.name(base)
        self.inits.append(numpy_helper.from_array(np.ascontiguousarray(array), n))
        return n

    def add(self, op, inputs, base, **attrs):
        out = self.name(base)
        self.nodes.append(helper.make_node(op, inputs, [out], name=out, **attrs))
        return out

    def conv(self, x, prefix, stride, same, relu):
        f, b = folded(self.w, prefix)
        kh, kw = f.shape[:2]
        pads = [kh // 2, kw // 2, kh // 2, kw // 2] if same else [0, 0, 0, 0]
        out = self.add("Conv", [x, self.const(f.transpose(3, 2, 0, 1), "W"), self.const(b, "B")], "conv",
                       kernel_shape=[kh, kw], strides=[stride, stride], pads=pads)
        return self.add("Relu", [out], "relu") if relu else out

    def build(self, shapes):
        x = "input"
        out = self.conv(x, "conv32_down", 2, False, True)
        out = self.add("MaxPool", [out], "maxpool", kernel_shape=[3, 3], strides=[2, 2])
        for name, kind in BLOCKS:
            inner = self.conv(out, name + "/conv1", 2 if kind == "down" else 1, kind != "down", True)
            inner = self.conv(inner, name + "/conv2", 1, True, False)
            if kind == "down":
                pooled = self.add("AveragePool", [out], "avgpool", kernel_shape=[2, 2], strides=[2, 2])
                (ih, iw, ic), (ph, pw, pc) = shapes[name]
                if (ih, iw) != (ph, pw):
                    # The smaller convolution output gains zero rows and columns at its end.
                    inner = self.add("Pad", [inner, self.const(np.array([0, 0, 0, 0, 0, 0, ph - ih, pw - iw], np.int64), "pads")],
                                     "pad", mode="constant")
                if pc != ic:
                    # Zero channels after the pooled ones, as a 1x1 convolution.
                    eye = np.zeros((ic, pc, 1, 1), np.float32)
                    eye[np.arange(pc), np.arange(pc), 0, 0] = 1
                    pooled = self.add("Conv", [pooled, self.const(eye, "W")], "widen", kernel_shape=[1, 1])
                out = self.add("Relu", [self.add("Add", [inner, pooled], "add")], "relu")
            else:
                out = self.add("Relu", [self.add("Add", [inner, out], "add")], "relu")
        out = self.add("GlobalAveragePool", [out], "mean")
        out = self.add("Flatten", [out], "flatten", axis=1)
        # OpenCV reads a constant Gemm operand as [out, in].
        out = self.add("Gemm", [out, self.const(np.ascontiguousarray(self.w["fc"].T), "fc")], "fc", transB=1)
        self.nodes[-1].output[0] = "output_0"
        graph = helper.make_graph(self.nodes, "face_recognition",
                                  [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, SIDE, SIDE])],
                                  [helper.make_tensor_value_info("output_0", TensorProto.FLOAT, [1, 128])],
                                  self.inits)
        model = helper.make_model(graph, producer_name="k58 face_recognition_to_onnx",
                                  opset_imports=[helper.make_operatorsetid("", 11)])
        model.ir_version = 6
        onnx.checker.check_model(model)
        return model


def block_shapes(w):
    """Per down block: the (h, w, c) of its convolution output and of its pooled input."""
    shapes = {}
    h, c = SIDE, 3
    h = (h - 7) // 2 + 1
    h = (h - 3) // 2 + 1
    c = 32
    for name, kind in BLOCKS:
        if kind == "down":
            oc = w[name + "/conv2/conv/filters"].shape[3]
            shapes[name] = ((h - 3) // 2 + 1, (h - 3) // 2 + 1, oc), (h // 2, h // 2, c)
            h, c = h // 2, oc
    return shapes


def check_input(k):
    """The k-th fixed input (NHWC), as the vision test makes it:
    value(y, x, c) = 0.5 + 0.5 sin(0.37 (k + 1) x + 0.23 y + 1.7 c + k)."""
    y, x, ch = np.meshgrid(np.arange(SIDE), np.arange(SIDE), np.arange(3), indexing="ij")
    return (0.5 + 0.5 * np.sin(0.37 * (k + 1) * x + 0.23 * y + 1.7 * ch + k))[None].astype(np.float32)


def write_check(w, path):
    with open(path, "w") as f:
        f.write("# inputs, then per input and output: output index, NCHW flat index, value\n")
        f.write("inputs 2\n")
        for k in range(2):
            flat = run_numpy(w, check_input(k)).reshape(-1)
            for j in range(flat.size):
                f.write("%d %d %d %.7g\n" % (k, 0, j, flat[j]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("manifest")
    ap.add_argument("out")
    ap.add_argument("--check")
    args = ap.parse_args()
    w = read_weights(args.manifest)
    model = Writer(w).build(block_shapes(w))
    onnx.save(model, args.out)
    if args.check:
        write_check(w, args.check)


if __name__ == "__main__":
    main()
