#!/usr/bin/python3
"""Converts a TensorFlow.js graph model (model.json and its weight files) to ONNX, NCHW, opset 11
(14 where it holds a hard swish), in a form OpenCV's DNN module reads. Only the operations of the small vision models are known;
any other stops the conversion with its name.

It also holds a plain NumPy reading of the same graph in the graph's own NHWC layout: it gives
every tensor's shape (so SAME paddings become explicit pads) and, with --check, the reference
outputs for a few fixed inputs, written beside the model for the test that loads the ONNX file.

With --output NAME (repeatable) the graph ends at those nodes instead of its own outputs, which
cuts off in-graph post-processing that is done by the caller instead.

Usage: tfjs_to_onnx.py MODEL.json OUT.onnx [--output NAME]... [--check OUT.check]
"""
import argparse
import base64
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def fail(text):
    sys.stderr.write("tfjs_to_onnx: %s\n" % text)
    sys.exit(1)


# ---- reading the graph ---------------------------------------------------------------------

def read_weights(model_path, manifest):
    folder = os.path.dirname(model_path)
    weights = {}
    for group in manifest:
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
                if q["dtype"] == "float16":
                    values = raw.astype(np.float32)
                else:
                    values = raw.astype(np.float32) * q["scale"] + q["min"]
            else:
                dtype = {"float32": np.float32, "int32": np.int32}[w["dtype"]]
                values = np.frombuffer(data, dtype, count, offset).copy()
                offset += values.nbytes
            weights[w["name"]] = values.reshape(shape)
    return weights


def attr_list(node, key):
    return [int(v) for v in node.get("attr", {}).get(key, {}).get("list", {}).get("i", [])]


def attr_text(node, key):
    s = node.get("attr", {}).get(key, {}).get("s")
    return base64.b64decode(s).decode() if s else ""


def attr_texts(node, key):
    return [base64.b64decode(s).decode() for s in node.get("attr", {}).get(key, {}).get("list", {}).get("s", [])]


def attr_bool(node, key):
    return bool(node.get("attr", {}).get(key, {}).get("b", False))


def input_name(text):
    # "name:0" and "^control" references both name the node itself.
    return text.lstrip("^").split(":")[0]


class Graph:
    def __init__(self, model_path, outputs=None):
        model = json.load(open(model_path))
        if model.get("format") != "graph-model":
            fail("%s is not a graph model" % model_path)
        self.nodes = model["modelTopology"]["node"]
        self.by_name = {n["name"]: n for n in self.nodes}
        self.consts = read_weights(model_path, model["weightsManifest"])
        self.signature = model.get("signature") or model.get("userDefinedMetadata", {}).get("signature", {})
        self.inputs = [n for n in self.nodes if n["op"] == "Placeholder"]
        outs = outputs or [v["name"] for v in self.signature.get("outputs", {}).values()]
        self.outputs = [input_name(o) for o in outs]
        for o in self.outputs:
            if o not in self.by_name:
                fail("the graph has no node %s" % o)
        if not self.outputs:
            fail("the graph names no outputs")

    def input_shape(self):
        dims = self.inputs[0]["attr"]["shape"]["shape"]["dim"]
        shape = [int(d["size"]) for d in dims]
        shape[0] = 1
        return shape

    def order(self):
        seen, order = set(), []

        def visit(name):
            if name in seen:
                return
            seen.add(name)
            node = self.by_name[name]
            for i in node.get("input", []):
                visit(input_name(i))
            order.append(node)

        for o in self.outputs:
            visit(o)
        return order


# ---- the NumPy reading, NHWC ---------------------------------------------------------------

def same_pads(size, kernel, stride, dilation=1):
    effective = (kernel - 1) * dilation + 1
    out = math.ceil(size / stride)
    total = max((out - 1) * stride + effective - size, 0)
    return total // 2, total - total // 2


def pad_spatial(x, kh, kw, sh, sw, padding, value=0.0):
    if padding == "SAME":
        t, b = same_pads(x.shape[1], kh, sh)
        l, r = same_pads(x.shape[2], kw, sw)
    else:
        t = b = l = r = 0
    return np.pad(x, ((0, 0), (t, b), (l, r), (0, 0)), constant_values=value), (t, b, l, r)


def windows(x, kh, kw, sh, sw):
    n, h, w, c = x.shape
    oh, ow = (h - kh) // sh + 1, (w - kw) // sw + 1
    v = np.lib.stride_tricks.sliding_window_view(x, (kh, kw), axis=(1, 2))
    return v[:, : (oh - 1) * sh + 1 : sh, : (ow - 1) * sw + 1 : sw]  # n, oh, ow, c, kh, kw


def np_conv(x, f, strides, padding):
    kh, kw = f.shape[:2]
    xp, _ = pad_spatial(x, kh, kw, strides[1], strides[2], padding)
    win = windows(xp, kh, kw, strides[1], strides[2])
    return np.einsum("nhwcij,ijco->nhwo", win, f, optimize=True).astype(np.float32)


def np_depthwise(x, f, strides, padding):
    kh, kw, c, m = f.shape
    xp, _ = pad_spatial(x, kh, kw, strides[1], strides[2], padding)
    win = windows(xp, kh, kw, strides[1], strides[2])
    out = np.einsum("nhwcij,ijcm->nhwcm", win, f, optimize=True)
    return out.reshape(out.shape[0], out.shape[1], out.shape[2], c * m).astype(np.float32)


def transpose_conv_pads(in_size, out_size, kernel, stride):
    # The forward convolution's SAME padding of out_size gives the transposed one's.
    t, b = same_pads(out_size, kernel, stride)
    extra = out_size - ((in_size - 1) * stride + kernel - t - b)
    return t, b, extra


def np_conv_transpose(x, f, out_shape, strides, padding):
    kh, kw, co, ci = f.shape
    n, h, w, _ = x.shape
    sh, sw = strides[1], strides[2]
    full = np.zeros((n, (h - 1) * sh + kh, (w - 1) * sw + kw, co), np.float32)
    contrib = np.einsum("nhwc,ijoc->nhwijo", x, f, optimize=True)
    for i in range(kh):
        for j in range(kw):
            full[:, i : i + (h - 1) * sh + 1 : sh, j : j + (w - 1) * sw + 1 : sw] += contrib[:, :, :, i, j]
    oh, ow = int(out_shape[1]), int(out_shape[2])
    if padding == "SAME":
        t, _ = same_pads(oh, kh, sh)
        l, _ = same_pads(ow, kw, sw)
    else:
        t = l = 0
    full = np.pad(full, ((0, 0), (0, max(0, t + oh - full.shape[1])), (0, max(0, l + ow - full.shape[2])), (0, 0)))
    return full[:, t : t + oh, l : l + ow]


def np_pool(x, ksize, strides, padding, kind):
    kh, kw, sh, sw = ksize[1], ksize[2], strides[1], strides[2]
    if kind == "max":
        xp, _ = pad_spatial(x, kh, kw, sh, sw, padding, -np.inf)
        return windows(xp, kh, kw, sh, sw).max(axis=(4, 5))
    xp, _ = pad_spatial(x, kh, kw, sh, sw, padding)
    ones, _ = pad_spatial(np.ones_like(x[..., :1]), kh, kw, sh, sw, padding)
    return windows(xp, kh, kw, sh, sw).sum(axis=(4, 5)) / windows(ones, kh, kw, sh, sw).sum(axis=(4, 5))


def np_resize_bilinear(x, size, half_pixel):
    n, h, w, c = x.shape
    oh, ow = int(size[0]), int(size[1])

    def coords(o, i):
        if half_pixel:
            s = (np.arange(o) + 0.5) * (i / o) - 0.5
        else:
            s = np.arange(o) * (i / o)
        s = np.clip(s, 0, i - 1)
        lo = np.floor(s).astype(int)
        hi = np.minimum(lo + 1, i - 1)
        return lo, hi, (s - lo).astype(np.float32)

    y0, y1, fy = coords(oh, h)
    x0, x1, fx = coords(ow, w)
    top = x[:, y0][:, :, x0] * (1 - fx)[None, None, :, None] + x[:, y0][:, :, x1] * fx[None, None, :, None]
    bot = x[:, y1][:, :, x0] * (1 - fx)[None, None, :, None] + x[:, y1][:, :, x1] * fx[None, None, :, None]
    return (top * (1 - fy)[None, :, None, None] + bot * fy[None, :, None, None]).astype(np.float32)


def prelu(x, alpha):
    return np.where(x >= 0, x, x * alpha).astype(np.float32)


def run_numpy(graph, x):
    values = {}
    for node in graph.order():
        op, name = node["op"], node["name"]
        ins = [values[input_name(i)] for i in node.get("input", []) if not i.startswith("^")]
        if op == "Placeholder":
            out = x
        elif op == "Const":
            out = graph.consts[name]
        elif op == "Identity":
            out = ins[0]
        elif op in ("Add", "AddV2", "BiasAdd"):
            out = ins[0] + ins[1]
        elif op == "AddN":
            out = sum(ins[1:], ins[0])
        elif op == "Mul":
            out = ins[0] * ins[1]
        elif op == "Sub":
            out = ins[0] - ins[1]
        elif op == "Abs":
            out = np.abs(ins[0])
        elif op == "Mean":
            out = ins[0].mean(axis=tuple(int(a) for a in np.atleast_1d(ins[1])), keepdims=attr_bool(node, "keep_dims"))
        elif op == "ConcatV2":
            out = np.concatenate(ins[:-1], axis=int(ins[-1]))
        elif op == "Relu":
            out = np.maximum(ins[0], 0)
        elif op == "Relu6":
            out = np.clip(ins[0], 0, 6)
        elif op == "Sigmoid":
            out = 0.5 * (1 + np.tanh(0.5 * ins[0]))
        elif op == "Prelu":
            out = prelu(ins[0], ins[1])
        elif op == "Conv2D":
            out = np_conv(ins[0], ins[1], attr_list(node, "strides"), attr_text(node, "padding"))
        elif op == "DepthwiseConv2dNative":
            out = np_depthwise(ins[0], ins[1], attr_list(node, "strides"), attr_text(node, "padding"))
        elif op in ("_FusedConv2D", "FusedDepthwiseConv2dNative"):
            conv = np_conv if op == "_FusedConv2D" else np_depthwise
            out = conv(ins[0], ins[1], attr_list(node, "strides"), attr_text(node, "padding"))
            out = fused_tail_numpy(node, out, ins[2:])
        elif op == "Conv2DBackpropInput":
            out = np_conv_transpose(ins[2], ins[1], ins[0], attr_list(node, "strides"), attr_text(node, "padding"))
        elif op == "MaxPool":
            out = np_pool(ins[0], attr_list(node, "ksize"), attr_list(node, "strides"), attr_text(node, "padding"), "max")
        elif op == "AvgPool":
            out = np_pool(ins[0], attr_list(node, "ksize"), attr_list(node, "strides"), attr_text(node, "padding"), "avg")
        elif op == "Pad":
            out = np.pad(ins[0], ins[1].astype(int).tolist())
        elif op == "ResizeBilinear":
            out = np_resize_bilinear(ins[0], ins[1], attr_bool(node, "half_pixel_centers"))
        elif op == "Reshape":
            out = ins[0].reshape([int(v) for v in ins[1]])
        else:
            fail("unknown operation %s (%s)" % (op, name))
        values[name] = np.asarray(out, dtype=np.float32 if op != "Const" else None)
    return values


def fused_tail_numpy(node, out, args):
    ops = attr_texts(node, "fused_ops")
    k = 0
    for f in ops:
        if f == "BiasAdd":
            out = out + args[k]
            k += 1
        elif f == "Relu":
            out = np.maximum(out, 0)
        elif f == "Relu6":
            out = np.clip(out, 0, 6)
        elif f == "Prelu":
            out = prelu(out, args[k])
            k += 1
        else:
            fail("unknown fused operation %s" % f)
    return out


# ---- writing ONNX, NCHW --------------------------------------------------------------------

class Writer:
    def __init__(self, graph, shapes):
        self.graph = graph
        self.shapes = shapes  # NHWC shapes from the NumPy reading
        self.nodes, self.inits = [], []
        self.names = {}
        self.counter = 0

    def fresh(self, base):
        self.counter += 1
        return "%s__%d" % (base, self.counter)

    def const(self, array, base):
        name = self.fresh(base)
        self.inits.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def add(self, op, inputs, base, **attrs):
        out = self.fresh(base)
        self.nodes.append(helper.make_node(op, inputs, [out], **attrs))
        return out

    def channel_const(self, array, base):
        # A per-channel (or scalar) constant of the NHWC graph, shaped to broadcast over NCHW.
        a = np.asarray(array, np.float32)
        if a.size == 1:
            return self.const(a.reshape([]), base)
        return self.const(a.reshape(-1, 1, 1), base)

    def is_const(self, name):
        return self.graph.by_name[name]["op"] == "Const"

    def operand(self, ref):
        name = input_name(ref)
        if self.is_const(name):
            return self.channel_const(self.graph.consts[name], name)
        return self.names[name]

    def conv(self, node, x, filt, depthwise):
        strides = attr_list(node, "strides")
        padding = attr_text(node, "padding")
        h, w = self.shapes[input_name(node["input"][0])][1:3]
        if depthwise:
            kh, kw, c, m = filt.shape
            weight = filt.transpose(2, 3, 0, 1).reshape(c * m, 1, kh, kw)
            group = c
        else:
            kh, kw = filt.shape[:2]
            weight = filt.transpose(3, 2, 0, 1)
            group = 1
        if padding == "SAME":
            t, b = same_pads(h, kh, strides[1])
            l, r = same_pads(w, kw, strides[2])
        else:
            t = b = l = r = 0
        return self.add("Conv", [x, self.const(weight.astype(np.float32), "w")], "conv",
                        kernel_shape=[kh, kw], strides=[strides[1], strides[2]], pads=[t, l, b, r], group=group)

    def relu6(self, x):
        # OpenCV reads Clip only in its attribute form: relu(x) − relu(x − 6).
        a = self.add("Relu", [x], "relu")
        shifted = self.add("Sub", [x, self.const(np.array(6, np.float32), "six")], "sub")
        b = self.add("Relu", [shifted], "relu")
        return self.add("Sub", [a, b], "relu6")

    def prelu(self, x, alpha):
        a = np.asarray(alpha, np.float32)
        return self.add("PRelu", [x, self.const(a.reshape(-1, 1, 1), "slope")], "prelu")

    def fused_tail(self, node, out, args):
        k = 0
        for f in attr_texts(node, "fused_ops"):
            if f == "BiasAdd":
                out = self.add("Add", [out, self.channel_const(self.graph.consts[input_name(args[k])], "bias")], "bias")
                k += 1
            elif f == "Relu":
                out = self.add("Relu", [out], "relu")
            elif f == "Relu6":
                out = self.relu6(out)
            elif f == "Prelu":
                out = self.prelu(out, self.graph.consts[input_name(args[k])])
                k += 1
        return out

    def node(self, node):
        op, name = node["op"], node["name"]
        refs = [r for r in node.get("input", []) if not r.startswith("^")]
        consts = self.graph.consts
        if op == "Const":
            return None
        if op == "Placeholder":
            return name
        if op == "Identity":
            return self.operand(refs[0])
        if op in ("Add", "AddV2", "BiasAdd", "Mul"):
            onnx_op = "Mul" if op == "Mul" else "Add"
            return self.add(onnx_op, [self.operand(refs[0]), self.operand(refs[1])], op.lower())
        if op == "AddN":
            out = self.operand(refs[0])
            for r in refs[1:]:
                out = self.add("Add", [out, self.operand(r)], "addn")
            return out
        if op == "Sub":
            return self.add("Sub", [self.operand(refs[0]), self.operand(refs[1])], "sub")
        if op == "Abs":
            return self.add("Abs", [self.operand(refs[0])], "abs")
        if op == "Mean":
            axes = sorted(int(a) for a in np.atleast_1d(consts[input_name(refs[1])]))
            if axes != [1, 2] or not attr_bool(node, "keep_dims"):
                fail("only a spatial Mean that keeps its dimensions is known (%s)" % name)
            return self.add("GlobalAveragePool", [self.operand(refs[0])], "gap")
        if op == "ConcatV2":
            axis = int(consts[input_name(refs[-1])])
            if len(self.shapes[input_name(refs[0])]) == 4:
                axis = [0, 2, 3, 1][axis]
            return self.add("Concat", [self.operand(r) for r in refs[:-1]], "concat", axis=axis)
        if op == "Relu":
            return self.add("Relu", [self.operand(refs[0])], "relu")
        if op == "Relu6":
            return self.relu6(self.operand(refs[0]))
        if op == "Sigmoid":
            return self.add("Sigmoid", [self.operand(refs[0])], "sigmoid")
        if op == "Prelu":
            return self.prelu(self.operand(refs[0]), consts[input_name(refs[1])])
        if op in ("Conv2D", "DepthwiseConv2dNative"):
            return self.conv(node, self.operand(refs[0]), consts[input_name(refs[1])], op != "Conv2D")
        if op in ("_FusedConv2D", "FusedDepthwiseConv2dNative"):
            out = self.conv(node, self.operand(refs[0]), consts[input_name(refs[1])], op != "_FusedConv2D")
            return self.fused_tail(node, out, refs[2:])
        if op == "Conv2DBackpropInput":
            out_shape = consts[input_name(refs[0])]
            filt = consts[input_name(refs[1])]
            kh, kw, co, ci = filt.shape
            strides = attr_list(node, "strides")
            h, w = self.shapes[input_name(refs[2])][1:3]
            t, b, ey = transpose_conv_pads(h, int(out_shape[1]), kh, strides[1])
            l, r, ex = transpose_conv_pads(w, int(out_shape[2]), kw, strides[2])
            if attr_text(node, "padding") != "SAME":
                t = b = l = r = 0
                ey = int(out_shape[1]) - ((h - 1) * strides[1] + kh)
                ex = int(out_shape[2]) - ((w - 1) * strides[2] + kw)
            weight = filt.transpose(3, 2, 0, 1).astype(np.float32)  # in, out, kh, kw
            attrs = dict(kernel_shape=[kh, kw], strides=[strides[1], strides[2]], pads=[t, l, b, r])
            if ey or ex:
                attrs["output_padding"] = [ey, ex]
            return self.add("ConvTranspose", [self.operand(refs[2]), self.const(weight, "w")], "deconv", **attrs)
        if op in ("MaxPool", "AvgPool"):
            x = self.operand(refs[0])
            ks, st = attr_list(node, "ksize"), attr_list(node, "strides")
            h, w = self.shapes[input_name(refs[0])][1:3]
            if op == "AvgPool" and ks[1] == h and ks[2] == w:
                return self.add("GlobalAveragePool", [x], "gap")
            if attr_text(node, "padding") == "SAME":
                t, b = same_pads(h, ks[1], st[1])
                l, r = same_pads(w, ks[2], st[2])
            else:
                t = b = l = r = 0
            onnx_op = "MaxPool" if op == "MaxPool" else "AveragePool"
            return self.add(onnx_op, [x], "pool", kernel_shape=[ks[1], ks[2]], strides=[st[1], st[2]],
                            pads=[t, l, b, r])
        if op == "Pad":
            p = consts[input_name(refs[1])].astype(int)  # NHWC rows of (before, after)
            nchw = [p[0], p[3], p[1], p[2]]
            pads = [int(v[0]) for v in nchw] + [int(v[1]) for v in nchw]
            return self.add("Pad", [self.operand(refs[0]), self.const(np.array(pads, np.int64), "pads")], "pad",
                            mode="constant")
        if op == "ResizeBilinear":
            size = consts[input_name(refs[1])]
            h, w = self.shapes[input_name(refs[0])][1:3]
            scales = np.array([1, 1, size[0] / h, size[1] / w], np.float32)
            mode = "half_pixel" if attr_bool(node, "half_pixel_centers") else "asymmetric"
            return self.add("Resize", [self.operand(refs[0]), self.const(np.array([], np.float32), "roi"),
                                       self.const(scales, "scales")], "resize", mode="linear",
                            coordinate_transformation_mode=mode)
        if op == "Reshape":
            x = self.operand(refs[0])
            if len(self.shapes[input_name(refs[0])]) == 4:
                x = self.add("Transpose", [x], "nhwc", perm=[0, 2, 3, 1])
            target = [int(v) for v in consts[input_name(refs[1])]]
            target = [1 if v == -1 and i == 0 else v for i, v in enumerate(target)]
            return self.add("Reshape", [x, self.const(np.array(target, np.int64), "shape")], "reshape")
        fail("unknown operation %s (%s)" % (op, name))

    def const_value(self, name):
        for t in self.inits:
            if t.name == name:
                return numpy_helper.to_array(t)
        return None

    def fuse_hard_swish(self, keep):
        """Each x · (1/6) · relu6(x + 3), as the graph spells a hard swish, becomes one HardSwish
        node, which OpenCV folds into the convolution before it (the graph's form took six passes
        over the values), then its sixth's rounding as a scale when it is not 1/6. The nodes only
        it read are dropped. Returns whether any was fused."""
        made = {o: n for n in self.nodes for o in n.output}

        def op(name, kind):
            n = made.get(name)
            return n if n is not None and n.op_type == kind else None

        def scalar(name, value, within=0.0):
            v = self.const_value(name)
            return v is not None and v.size == 1 and abs(float(v.reshape(-1)[0]) - value) <= within * abs(value)

        def other(n, name):
            return n.input[1] if n.input[0] == name else n.input[0]

        def relu6_of(name):
            # relu(a) − relu(a − 6): the a it clips, or None.
            top = op(name, "Sub")
            if top is None:
                return None
            a, b = op(top.input[0], "Relu"), op(top.input[1], "Relu")
            shifted = op(b.input[0], "Sub") if b is not None else None
            if a is None or shifted is None or shifted.input[0] != a.input[0] or not scalar(shifted.input[1], 6):
                return None
            return a.input[0]

        fused = False
        for i, n in enumerate(self.nodes):
            if n.op_type != "Mul":
                continue
            for r6, scaled in ((n.input[1], n.input[0]), (n.input[0], n.input[1])):
                clipped = relu6_of(r6)
                plus = op(clipped, "Add") if clipped else None
                sixth = op(scaled, "Mul")
                if plus is None or sixth is None:
                    continue
                x = next((v for v in plus.input if not scalar(v, 3) and scalar(other(plus, v), 3)), None)
                if x is None or x not in sixth.input or not scalar(other(sixth, x), 1.0 / 6, 1e-3):
                    continue
                # The graph's own sixth (its weights' rounding of it) kept as a scale after.
                scale = np.float32(float(self.const_value(other(sixth, x)).reshape(-1)[0]) * 6)
                if scale == np.float32(1):
                    self.nodes[i] = helper.make_node("HardSwish", [x], list(n.output))
                else:
                    swish = self.fresh("hard_swish")
                    self.nodes[i] = helper.make_node("HardSwish", [x], [swish])
                    self.nodes.insert(i + 1, helper.make_node("Mul", [swish, self.const(np.array(scale), "sixths")],
                                                              list(n.output)))
                fused = True
                break
        if not fused:
            return False
        # A scale read only by convolutions (as their input) goes into their weights instead: one
        # pass less over the values, the same numbers to float rounding.
        readers = {}
        for n in self.nodes:
            for v in n.input:
                readers.setdefault(v, []).append(n)
        for n in list(self.nodes):
            if n.op_type != "Mul" or not any(v.startswith("sixths") for v in n.input):
                continue
            out = n.output[0]
            convs = readers.get(out, [])
            if out in keep or not convs or any(c.op_type != "Conv" or c.input[0] != out or c.input[0] == c.input[1] or
                                               len(readers.get(c.input[1], [])) != 1 or self.const_value(c.input[1]) is None
                                               for c in convs):
                continue
            swish = n.input[0] if not n.input[0].startswith("sixths") else n.input[1]
            scale = self.const_value(n.input[1] if swish == n.input[0] else n.input[0]).reshape(-1)[0]
            for c in convs:
                weights = self.const_value(c.input[1])
                self.inits = [t for t in self.inits if t.name != c.input[1]]
                self.inits.append(numpy_helper.from_array((weights * scale).astype(np.float32), c.input[1]))
                c.input[0] = swish
            self.nodes.remove(n)
        # Nodes whose outputs nothing reads any more, and constants nobody reads.
        while True:
            read = set(keep) | {v for n in self.nodes for v in n.input}
            alive = [n for n in self.nodes if any(o in read for o in n.output)]
            if len(alive) == len(self.nodes):
                break
            self.nodes = alive
        read = {v for n in self.nodes for v in n.input}
        self.inits = [t for t in self.inits if t.name in read]
        return True

    def write(self, path):
        g = self.graph
        for node in g.order():
            out = self.node(node)
            if out is not None:
                self.names[node["name"]] = out
        hard_swish = self.fuse_hard_swish([self.names[o] for o in g.outputs])
        n, h, w, c = g.input_shape()
        inputs = [helper.make_tensor_value_info(g.inputs[0]["name"], TensorProto.FLOAT, [1, c, h, w])]
        outputs = []
        for i, o in enumerate(g.outputs):
            name = "output_%d" % i
            self.nodes.append(helper.make_node("Identity", [self.names[o]], [name]))
            shape = self.shapes[o]
            if len(shape) == 4:
                shape = [shape[0], shape[3], shape[1], shape[2]]
            outputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, list(shape)))
        graph = helper.make_graph(self.nodes, os.path.basename(path), inputs, outputs, self.inits)
        model = helper.make_model(graph, producer_name="k58 tfjs_to_onnx",
                                  opset_imports=[helper.make_operatorsetid("", 14 if hard_swish else 11)])
        model.ir_version = 6
        onnx.checker.check_model(model)
        onnx.save(model, path)


# ---- the check file ------------------------------------------------------------------------

def check_input(shape, k):
    """The k-th fixed input (NHWC), a smooth pattern in [0, 1] that the test makes the same way:
    value(y, x, c) = 0.5 + 0.5 sin(0.37 (k + 1) x + 0.23 y + 1.7 c + k)."""
    _, h, w, c = shape
    y, x, ch = np.meshgrid(np.arange(h), np.arange(w), np.arange(c), indexing="ij")
    v = 0.5 + 0.5 * np.sin(0.37 * (k + 1) * x + 0.23 * y + 1.7 * ch + k)
    return v[None].astype(np.float32)


def write_check(graph, path, samples=64):
    shape = graph.input_shape()
    with open(path, "w") as f:
        f.write("# inputs, then per input and output: output index, NCHW flat index, value\n")
        f.write("inputs 2\n")
        for k in range(2):
            values = run_numpy(graph, check_input(shape, k))
            for i, o in enumerate(graph.outputs):
                out = values[o]
                if out.ndim == 4:
                    out = out.transpose(0, 3, 1, 2)
                flat = out.reshape(-1)
                idx = np.unique(np.linspace(0, flat.size - 1, min(samples, flat.size)).astype(int))
                for j in idx:
                    f.write("%d %d %d %.7g\n" % (k, i, j, flat[j]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("model")
    ap.add_argument("out")
    ap.add_argument("--check")
    ap.add_argument("--output", action="append")
    args = ap.parse_args()
    graph = Graph(args.model, args.output)
    values = run_numpy(graph, np.zeros(graph.input_shape(), np.float32))
    shapes = {k: v.shape for k, v in values.items()}
    Writer(graph, shapes).write(args.out)
    if args.check:
        write_check(graph, args.check)


if __name__ == "__main__":
    main()
