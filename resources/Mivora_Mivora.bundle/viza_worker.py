"""The local-AI worker: scores how well each candidate fits a query with a sentence-embedding model.

Reads one JSON request per line on standard input and writes exactly one JSON object per line on
standard output, flushed, until its input ends. Diagnostics go to standard error (the application
keeps them in its worker log); request texts never do.

Requests ("action"):
  load     {"model_id": <model folder>, "quantization": "fp16" | "int8" | "int4"}
           -> {"loaded": true} or {"loaded": false, "error": <reason>}
  predict  {"id", "state": {"query", "candidates": [...]},
            "questions": {"c0": {"type": "noul", ...}, ...}}
           -> {"answers": {"c0": {"noul": <0..1>}, ...}, "fallback": false}
  batch_predict {"requests": [{"state", "questions"}, ...]} -> {"results": [{"answers"}, ...]}
  warm     {"candidates": [...]} -> embeds them ahead of the next predict
  unload   -> {"unloaded": true}
  status   -> {"loaded", "fallback", "memory_bytes"}

The model is a BERT-family encoder as model hubs publish it: config.json, vocab.txt (WordPiece,
lower-cased when tokenizer_config.json says so) and model.safetensors (F32, F16 or BF16). Only the
standard library and numpy are used.
"""

import ctypes
import json
import mmap
import os
import sys
import unicodedata
from collections import OrderedDict

# One math thread: a launcher's reranker must not take the machine's cores, and for batches this
# small more threads cost more in hand-overs than they save (slower than one thread on a quiet
# machine, several times slower on a busy one). An explicit setting wins.
_MAX_BLAS_THREADS = 1
for _variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
    os.environ.setdefault(_variable, str(max(1, min(_MAX_BLAS_THREADS,
                                                    len(os.sched_getaffinity(0))))))

try:
    import numpy as np
    NUMPY_IMPORT_ERROR = None
except ImportError as _error:  # reported by "load" so the application can say what is missing
    np = None
    NUMPY_IMPORT_ERROR = str(_error) or "No module named 'numpy'"


# Each layer makes temporaries of a few MiB. glibc hands blocks that large out as fresh memory
# maps and returns them at once, so every one costs page faults again (more than the arithmetic
# on some machines); kept in the heap they are reused. The load's own peak is given back
# afterwards with malloc_trim.
_MALLOC_MMAP_THRESHOLD = -3
_MALLOC_TRIM_THRESHOLD = -1
_HEAP_BLOCK_LIMIT = 32 * 1024 * 1024


def _libc():
    try:
        return ctypes.CDLL("libc.so.6")
    except OSError:
        return None


LIBC = _libc()
if LIBC is not None:
    LIBC.mallopt(_MALLOC_MMAP_THRESHOLD, _HEAP_BLOCK_LIMIT)
    LIBC.mallopt(_MALLOC_TRIM_THRESHOLD, 8 * _HEAP_BLOCK_LIMIT)


def release_free_memory():
    if LIBC is not None:
        LIBC.malloc_trim(0)


# Relevance from cosine similarity: a logistic curve, non-decreasing, centred where a
# sentence-embedding model separates related from unrelated short texts.
NOUL_CENTRE = 0.35
NOUL_STEEPNESS = 10.0
# Longest text embedded, in tokens: a launcher candidate is decided by its name and the start of
# its topics and summary; the model's own limit applies when it is lower.
MAX_TEXT_TOKENS = 128
EMBEDDING_CACHE_ENTRIES = 2048
# The batch run once after a load: the query and 24 candidates of a typical length.
WARM_UP_TEXTS = 25
WARM_UP_TOKENS = 16
INT4_GROUP = 32

SAFETENSORS_ITEM_SIZES = {
    "BOOL": 1, "U8": 1, "I8": 1, "F8_E4M3": 1, "F8_E5M2": 1, "U16": 2, "I16": 2, "F16": 2,
    "BF16": 2, "U32": 4, "I32": 4, "F32": 4, "U64": 8, "I64": 8, "F64": 8,
}
FLOAT_DTYPES = ("F32", "F16", "BF16")


class ModelLoadError(Exception):
    """A model folder that cannot be loaded; the text is shown to the application."""


def log(message):
    sys.stderr.write("viza_worker: " + message + "\n")
    sys.stderr.flush()


# ----------------------------------------------------------------------------- safetensors


def read_safetensors(path):
    """Returns {name: float32 array} for the floating-point tensors of a safetensors file.

    Every header entry is checked against the file before any data is read."""
    try:
        with open(path, "rb") as source:
            size = os.fstat(source.fileno()).st_size
            # Mapped rather than read: the pages come from the page cache without a copy. The
            # map goes when the last tensor view of it does, once the weights are stored.
            data = mmap.mmap(source.fileno(), 0, flags=mmap.MAP_PRIVATE,
                             prot=mmap.PROT_READ) if size else b""
    except FileNotFoundError:
        raise ModelLoadError(f"safetensors: model.safetensors not found in {os.path.dirname(path)}")
    except OSError as error:
        raise ModelLoadError(f"safetensors: cannot read model.safetensors ({error.strerror})")
    if size < 8:
        raise ModelLoadError("safetensors: the file is shorter than its header length")
    header_length = int.from_bytes(data[:8], "little")
    if header_length > size - 8:
        raise ModelLoadError(f"safetensors: header length {header_length} is beyond the file "
                             f"({size} bytes)")
    try:
        header = json.loads(bytes(data[8:8 + header_length]).decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise ModelLoadError("safetensors: the header is not valid JSON")
    if not isinstance(header, dict):
        raise ModelLoadError("safetensors: the header is not a JSON object")
    payload = memoryview(data)[8 + header_length:]
    tensors = {}
    for name, entry in header.items():
        if name == "__metadata__":
            continue
        dtype, shape, begin, end = checked_entry(name, entry, len(payload))
        if dtype in FLOAT_DTYPES:
            tensors[name] = float32_from(payload[begin:end], dtype, shape)
    return tensors


def checked_entry(name, entry, payload_size):
    if not isinstance(entry, dict):
        raise ModelLoadError(f"safetensors: entry '{name}' is not an object")
    dtype = entry.get("dtype")
    shape = entry.get("shape")
    offsets = entry.get("data_offsets")
    if dtype not in SAFETENSORS_ITEM_SIZES:
        raise ModelLoadError(f"safetensors: tensor '{name}' has the unknown dtype {dtype!r}")
    if (not isinstance(shape, list) or not all(type(n) is int and n >= 0 for n in shape)
            or not isinstance(offsets, list) or len(offsets) != 2
            or not all(type(n) is int for n in offsets)):
        raise ModelLoadError(f"safetensors: tensor '{name}' has a malformed shape or offsets")
    begin, end = offsets
    count = 1
    for n in shape:
        count *= n
    if not 0 <= begin <= end or end - begin != count * SAFETENSORS_ITEM_SIZES[dtype]:
        raise ModelLoadError(f"safetensors: tensor '{name}' offsets do not match its shape")
    if end > payload_size:
        raise ModelLoadError(f"safetensors: tensor '{name}' ends beyond the file (truncated)")
    return dtype, tuple(shape), begin, end


def float32_from(raw, dtype, shape):
    if dtype == "F32":
        values = np.frombuffer(raw, "<f4")
    elif dtype == "F16":
        values = np.frombuffer(raw, "<f2").astype(np.float32)
    else:  # BF16: the upper half of a float32
        values = (np.frombuffer(raw, "<u2").astype(np.uint32) << 16).view(np.float32)
    return values.reshape(shape)


# ----------------------------------------------------------------------------- weights


class Fp16Matrix:
    """Weights kept in half precision; float32 on use."""

    def __init__(self, weights):
        self.shape = weights.shape
        self.values = weights.astype(np.float16)

    def matrix(self):
        return self.values.astype(np.float32)

    def rows(self, indices):
        return self.values[indices].astype(np.float32)


# Rows quantized at a time: temporaries that stay small and in the cache while a load
# quantizes tens of millions of weights.
QUANTIZE_BLOCK_ELEMENTS = 1 << 18


def _row_blocks(rows, columns):
    step = max(1, QUANTIZE_BLOCK_ELEMENTS // max(1, columns))
    for start in range(0, rows, step):
        yield slice(start, min(rows, start + step))


def _symmetric_codes(groups, largest):
    """int8 codes within -largest…largest and one float32 scale per group (the last axis)."""
    peak = np.abs(groups).max(axis=-1)
    scales = np.where(peak > 0, peak / np.float32(largest), np.float32(1.0)).astype(np.float32)
    scaled = groups / scales[..., None]
    np.rint(scaled, out=scaled)
    np.clip(scaled, -largest, largest, out=scaled)
    return scaled.astype(np.int8), scales


class Int8Matrix:
    """Symmetric 8-bit weights with one scale per row."""

    def __init__(self, weights):
        self.shape = weights.shape
        self.values = np.empty(weights.shape, np.int8)
        self.scales = np.empty(weights.shape[0], np.float32)
        for block in _row_blocks(*weights.shape):
            codes, scales = _symmetric_codes(weights[block], 127)
            self.values[block] = codes
            self.scales[block] = scales

    def matrix(self):
        return np.multiply(self.values, self.scales[:, None], dtype=np.float32)

    def rows(self, indices):
        return np.multiply(self.values[indices], self.scales[indices, None], dtype=np.float32)


class Int4Matrix:
    """Symmetric 4-bit weights with one scale per group of 32 in a row.

    Two weights share a byte as two's-complement nibbles: byte k of a group holds weight k in
    its low half and weight k + 16 in its high half, so both halves unpack with shifts of int8
    into contiguous runs. A row whose length is not a multiple of the group is padded with
    zeros."""

    def __init__(self, weights):
        self.shape = weights.shape
        rows, columns = weights.shape
        groups = -(-columns // INT4_GROUP)
        half = INT4_GROUP // 2
        self.values = np.empty((rows, groups, half), np.uint8)
        self.scales = np.empty((rows, groups), np.float32)
        for block in _row_blocks(rows, columns):
            part = weights[block]
            if groups * INT4_GROUP != columns:
                part = np.concatenate(
                    [part, np.zeros((part.shape[0], groups * INT4_GROUP - columns), np.float32)],
                    axis=1)
            codes, scales = _symmetric_codes(part.reshape(part.shape[0], groups, INT4_GROUP), 7)
            codes = codes.view(np.uint8)
            self.values[block] = (codes[:, :, :half] & 0x0F) | (codes[:, :, half:] << 4)
            self.scales[block] = scales

    def _expand(self, packed, scales):
        rows, groups, half = packed.shape
        codes = np.empty((rows, groups, 2, half), np.int8)
        np.right_shift((packed << 4).view(np.int8), 4, out=codes[:, :, 0, :])
        np.right_shift(packed.view(np.int8), 4, out=codes[:, :, 1, :])
        result = np.empty((rows, groups, 2 * half), np.float32)
        np.multiply(codes.reshape(rows, groups, 2 * half), scales[:, :, None], out=result)
        result = result.reshape(rows, -1)
        if result.shape[1] != self.shape[1]:
            result = np.ascontiguousarray(result[:, :self.shape[1]])
        return result

    def matrix(self):
        return self._expand(self.values, self.scales)

    def rows(self, indices):
        return self._expand(self.values[indices], self.scales[indices])


STORAGE_FOR_QUANTIZATION = {"fp16": Fp16Matrix, "int8": Int8Matrix, "int4": Int4Matrix}


# ----------------------------------------------------------------------------- configuration


def read_json_file(path, what):
    try:
        with open(path, encoding="utf-8") as source:
            value = json.load(source)
    except FileNotFoundError:
        raise ModelLoadError(f"{what} not found in {os.path.dirname(path)}")
    except (OSError, UnicodeDecodeError, ValueError):
        raise ModelLoadError(f"{what} is not valid JSON")
    if not isinstance(value, dict):
        raise ModelLoadError(f"{what} is not a JSON object")
    return value


class EncoderShape:
    """The numbers of config.json that the encoder needs."""

    def __init__(self, config):
        def positive(key):
            value = config.get(key)
            if type(value) is not int or value <= 0:
                raise ModelLoadError(f"config.json lacks a positive '{key}'")
            return value

        self.vocab_size = positive("vocab_size")
        self.hidden_size = positive("hidden_size")
        self.layers = positive("num_hidden_layers")
        self.heads = positive("num_attention_heads")
        self.intermediate_size = positive("intermediate_size")
        self.max_positions = positive("max_position_embeddings")
        self.type_vocab_size = config.get("type_vocab_size", 2)
        eps = config.get("layer_norm_eps", 1e-12)
        self.layer_norm_eps = float(eps) if isinstance(eps, (int, float)) else 1e-12
        self.activation = config.get("hidden_act", "gelu")
        if self.hidden_size % self.heads:
            raise ModelLoadError("config.json: hidden_size is not a multiple of the heads")
        if self.activation not in ACTIVATIONS:
            raise ModelLoadError(f"config.json: unsupported hidden_act {self.activation!r}")
        if type(self.type_vocab_size) is not int or self.type_vocab_size <= 0:
            raise ModelLoadError("config.json lacks a positive 'type_vocab_size'")


# ----------------------------------------------------------------------------- tokenizer


def _is_punctuation(character):
    code = ord(character)
    if 33 <= code <= 47 or 58 <= code <= 64 or 91 <= code <= 96 or 123 <= code <= 126:
        return True
    return unicodedata.category(character).startswith("P")


def _is_chinese(code):
    return (0x4E00 <= code <= 0x9FFF or 0x3400 <= code <= 0x4DBF or 0x20000 <= code <= 0x2A6DF
            or 0x2A700 <= code <= 0x2B73F or 0x2B740 <= code <= 0x2B81F
            or 0x2B820 <= code <= 0x2CEAF or 0xF900 <= code <= 0xFAFF
            or 0x2F800 <= code <= 0x2FA1F)


class WordPieceTokenizer:
    """BERT's basic tokenizer (clean-up, lower-casing, accents, punctuation, CJK) + WordPiece."""

    MAX_WORD_CHARACTERS = 100

    def __init__(self, vocab_path, lower_case):
        try:
            with open(vocab_path, encoding="utf-8") as source:
                words = [line.rstrip("\n").rstrip("\r") for line in source]
        except FileNotFoundError:
            raise ModelLoadError(f"vocab.txt not found in {os.path.dirname(vocab_path)}")
        except (OSError, UnicodeDecodeError):
            raise ModelLoadError("vocab.txt cannot be read as UTF-8 text")
        if words and words[-1] == "":
            words.pop()
        self.ids = {}
        for index, word in enumerate(words):
            self.ids.setdefault(word, index)
        self.size = len(words)
        self.lower_case = lower_case
        for token in ("[CLS]", "[SEP]", "[UNK]"):
            if token not in self.ids:
                raise ModelLoadError(f"vocab.txt lacks the token {token}")
        self.cls = self.ids["[CLS]"]
        self.sep = self.ids["[SEP]"]
        self.unknown = self.ids["[UNK]"]
        self.word_cache = {}

    def encode(self, text, max_tokens):
        """[CLS] pieces… [SEP], cut so the whole sequence has at most max_tokens ids."""
        pieces = []
        room = max_tokens - 2
        for word in self._basic_words(text):
            pieces.extend(self._word_pieces(word))
            if len(pieces) >= room:
                break
        return [self.cls] + pieces[:room] + [self.sep]

    def _basic_words(self, text):
        cleaned = []
        for character in text:
            code = ord(character)
            if code == 0 or code == 0xFFFD or unicodedata.category(character) in ("Cc", "Cf"):
                if character in "\t\n\r":
                    cleaned.append(" ")
                continue
            if _is_chinese(code):
                cleaned.append(" " + character + " ")
            elif character.isspace():
                cleaned.append(" ")
            else:
                cleaned.append(character)
        for word in "".join(cleaned).split():
            if self.lower_case:
                word = "".join(c for c in unicodedata.normalize("NFD", word.lower())
                               if unicodedata.category(c) != "Mn")
            current = []
            for character in word:
                if _is_punctuation(character):
                    if current:
                        yield "".join(current)
                        current = []
                    yield character
                else:
                    current.append(character)
            if current:
                yield "".join(current)

    def _word_pieces(self, word):
        cached = self.word_cache.get(word)
        if cached is not None:
            return cached
        pieces = []
        if len(word) > self.MAX_WORD_CHARACTERS:
            pieces = [self.unknown]
        else:
            start = 0
            while start < len(word):
                end = len(word)
                found = None
                while start < end:
                    piece = word[start:end] if start == 0 else "##" + word[start:end]
                    found = self.ids.get(piece)
                    if found is not None:
                        break
                    end -= 1
                if found is None:
                    pieces = [self.unknown]
                    break
                pieces.append(found)
                start = end
        if len(self.word_cache) < 100000:
            self.word_cache[word] = pieces
        return pieces


# ----------------------------------------------------------------------------- encoder


def _gelu(x):
    """x * Phi(x), with erf after Abramowitz and Stegun 7.1.26 (error below 1.5e-7, under
    float32's resolution here), in few passes and temporaries."""
    f32 = np.float32
    t = np.multiply(x, f32(0.7071067811865476))
    z = np.square(t)
    np.negative(z, out=z)
    np.exp(z, out=z)
    np.abs(t, out=t)
    t *= f32(0.3275911)
    t += f32(1.0)
    np.reciprocal(t, out=t)
    poly = t * f32(1.061405429)
    for coefficient in (-1.453152027, 1.421413741, -0.284496736, 0.254829592):
        poly += f32(coefficient)
        poly *= t
    poly *= z                        # 1 - erf(|x| / sqrt 2)
    np.subtract(f32(1.0), poly, out=poly)
    np.copysign(poly, x, out=poly)   # erf(x / sqrt 2)
    poly += f32(1.0)
    poly *= f32(0.5)
    x *= poly
    return x


def _gelu_tanh(x):
    return 0.5 * x * (1.0 + np.tanh(np.float32(0.7978845608028654) * (x + 0.044715 * x * x * x)))


ACTIVATIONS = {
    "gelu": _gelu,
    "gelu_new": _gelu_tanh,
    "gelu_pytorch_tanh": _gelu_tanh,
    "gelu_fast": _gelu_tanh,
    "relu": lambda x: np.maximum(x, 0),
}


def _layer_norm(x, weight, bias, eps):
    mean = x.mean(axis=-1, keepdims=True)
    x = x - mean
    variance = np.mean(np.square(x), axis=-1, keepdims=True)
    x *= 1.0 / np.sqrt(variance + eps)
    x *= weight
    x += bias
    return x


def _dense(x, weights, bias):
    result = x @ weights.matrix().T
    result += bias
    return result


class Encoder:
    """A BERT encoder with post-LayerNorm layers; weights stored in the chosen precision."""

    def __init__(self, shape, tensors, storage):
        self.shape = shape
        h = shape.hidden_size
        take = TensorTaker(tensors)
        self.word = storage(take("embeddings.word_embeddings.weight", (shape.vocab_size, h)))
        self.position = storage(take("embeddings.position_embeddings.weight",
                                     (shape.max_positions, h)))
        self.token_type = take("embeddings.token_type_embeddings.weight",
                               (shape.type_vocab_size, h))[0].copy()
        self.embedding_norm = (take("embeddings.LayerNorm.weight", (h,)).copy(),
                               take("embeddings.LayerNorm.bias", (h,)).copy())
        self.layers = [EncoderLayer(take, f"encoder.layer.{i}.", shape, storage)
                       for i in range(shape.layers)]

    def embed(self, sequences):
        """L2-normalised mean-pooled embeddings of token-id sequences, one row each."""
        lengths = np.array([len(s) for s in sequences])
        ids = np.concatenate([np.asarray(s, np.int64) for s in sequences])
        positions = np.concatenate([np.arange(n) for n in lengths])
        x = self.word.rows(ids)
        x += self.position.rows(positions)
        x += self.token_type
        x = _layer_norm(x, *self.embedding_norm, self.shape.layer_norm_eps)
        batch = PaddedBatch(lengths)
        for layer in self.layers:
            x = layer.forward(x, batch)
        pooled = np.add.reduceat(x, batch.starts, axis=0) / lengths[:, None]
        norms = np.linalg.norm(pooled, axis=1, keepdims=True)
        return pooled / np.where(norms > 0, norms, 1.0)


class TensorTaker:
    """Finds a tensor under its standard name, with or without the "bert." prefix."""

    def __init__(self, tensors):
        self.tensors = tensors

    def __call__(self, name, shape):
        tensor = self.tensors.get(name)
        if tensor is None:
            tensor = self.tensors.get("bert." + name)
        if tensor is None:
            raise ModelLoadError(f"safetensors: the tensor '{name}' is missing")
        if tuple(tensor.shape) != tuple(shape):
            raise ModelLoadError(f"safetensors: tensor '{name}' has the shape "
                                 f"{list(tensor.shape)}, config.json says {list(shape)}")
        return tensor


class PaddedBatch:
    """Where each sequence's tokens sit in the packed token matrix and in a padded one."""

    def __init__(self, lengths):
        self.lengths = lengths
        self.starts = np.concatenate([[0], np.cumsum(lengths)[:-1]]).astype(np.int64)
        self.width = int(lengths.max())
        count = len(lengths)
        self.padded_index = (np.repeat(np.arange(count) * self.width, lengths)
                             + np.concatenate([np.arange(n) for n in lengths]))
        valid = np.arange(self.width)[None, :] < lengths[:, None]
        # Added to the attention scores of padding keys.
        self.key_mask = np.where(valid, 0.0, -1e9).astype(np.float32)[:, None, None, :]

    def pad(self, packed):
        result = np.zeros((len(self.lengths) * self.width, packed.shape[1]), np.float32)
        result[self.padded_index] = packed
        return result.reshape(len(self.lengths), self.width, packed.shape[1])

    def unpad(self, padded):
        return padded.reshape(-1, padded.shape[-1])[self.padded_index]


class EncoderLayer:
    def __init__(self, take, prefix, shape, storage):
        h, inner = shape.hidden_size, shape.intermediate_size
        self.shape = shape

        def dense(name, out_features, in_features):
            return (storage(take(prefix + name + ".weight", (out_features, in_features))),
                    take(prefix + name + ".bias", (out_features,)).copy())

        def norm(name):
            return (take(prefix + name + ".weight", (h,)).copy(),
                    take(prefix + name + ".bias", (h,)).copy())

        # Query, key and value in one matrix: one product instead of three.
        parts = [(take(prefix + f"attention.self.{name}.weight", (h, h)),
                  take(prefix + f"attention.self.{name}.bias", (h,)))
                 for name in ("query", "key", "value")]
        self.query_key_value = (storage(np.concatenate([w for w, _ in parts])),
                                np.concatenate([b for _, b in parts]))
        self.attention_output = dense("attention.output.dense", h, h)
        self.attention_norm = norm("attention.output.LayerNorm")
        self.intermediate = dense("intermediate.dense", inner, h)
        self.output = dense("output.dense", h, inner)
        self.output_norm = norm("output.LayerNorm")
        self.activation = ACTIVATIONS[shape.activation]

    def forward(self, x, batch):
        eps = self.shape.layer_norm_eps
        context = self._attention(x, batch)
        attended = _dense(context, *self.attention_output)
        attended += x
        x = _layer_norm(attended, *self.attention_norm, eps)
        inner = self.activation(_dense(x, *self.intermediate))
        out = _dense(inner, *self.output)
        out += x
        return _layer_norm(out, *self.output_norm, eps)

    def _attention(self, x, batch):
        heads = self.shape.heads
        size = self.shape.hidden_size // heads
        count, width = len(batch.lengths), batch.width

        projected = batch.pad(_dense(x, *self.query_key_value))
        q, k, v = projected.reshape(count, width, 3, heads, size).transpose(2, 0, 3, 1, 4)
        scores = q @ k.transpose(0, 1, 3, 2)
        scores *= np.float32(1.0 / np.sqrt(size))
        scores += batch.key_mask
        scores -= scores.max(axis=-1, keepdims=True)
        np.exp(scores, out=scores)
        scores /= scores.sum(axis=-1, keepdims=True)
        context = (scores @ v).transpose(0, 2, 1, 3).reshape(count, width, heads * size)
        return batch.unpad(context)


# ----------------------------------------------------------------------------- the model


def load_model(folder, quantization):
    storage = STORAGE_FOR_QUANTIZATION.get(quantization)
    if storage is None:
        raise ModelLoadError(f"unknown quantization {quantization!r}")
    if not isinstance(folder, str) or not folder:
        raise ModelLoadError("no model folder given")
    config = read_json_file(os.path.join(folder, "config.json"), "config.json")
    shape = EncoderShape(config)
    tokenizer_config = {}
    if os.path.exists(os.path.join(folder, "tokenizer_config.json")):
        tokenizer_config = read_json_file(os.path.join(folder, "tokenizer_config.json"),
                                          "tokenizer_config.json")
    lower_case = tokenizer_config.get("do_lower_case", True) is not False
    tokenizer = WordPieceTokenizer(os.path.join(folder, "vocab.txt"), lower_case)
    if tokenizer.size > shape.vocab_size:
        raise ModelLoadError(f"vocab.txt has {tokenizer.size} words, config.json says "
                             f"{shape.vocab_size}")
    tensors = read_safetensors(os.path.join(folder, "model.safetensors"))
    encoder = Encoder(shape, tensors, storage)
    return Model(tokenizer, encoder, min(MAX_TEXT_TOKENS, shape.max_positions))


class Model:
    def __init__(self, tokenizer, encoder, max_tokens):
        self.tokenizer = tokenizer
        self.encoder = encoder
        self.max_tokens = max_tokens
        self.cache = OrderedDict()  # text -> embedding row, least recently used first

    def warm_up(self):
        """Runs one batch of a typical predict's size, so the first real one finds the BLAS
        threads started and the heap grown."""
        filler = min(WARM_UP_TOKENS, self.max_tokens) - 2
        tokens = [self.tokenizer.cls] + [self.tokenizer.unknown] * filler + [self.tokenizer.sep]
        self.encoder.embed([tokens] * WARM_UP_TEXTS)

    def embeddings(self, texts):
        """One normalised embedding per text; repeated texts are embedded once."""
        missing = [t for t in dict.fromkeys(texts) if t not in self.cache]
        if missing:
            rows = self.encoder.embed([self.tokenizer.encode(t, self.max_tokens)
                                       for t in missing])
            for text, row in zip(missing, rows):
                self.cache[text] = row
        result = []
        for text in texts:
            self.cache.move_to_end(text)
            result.append(self.cache[text])
        while len(self.cache) > EMBEDDING_CACHE_ENTRIES:
            self.cache.popitem(last=False)
        return np.stack(result) if result else np.zeros((0, 0), np.float32)


def candidate_text(candidate):
    """The candidate's name, then its topics and summary when it has them."""
    parts = []
    name = candidate.get("name")
    if isinstance(name, str) and name:
        parts.append(name)
    topics = candidate.get("topics")
    if isinstance(topics, list):
        words = [t for t in topics if isinstance(t, str) and t]
        if words:
            parts.append(", ".join(words))
    summary = candidate.get("summary")
    if isinstance(summary, str) and summary:
        parts.append(summary)
    return ". ".join(parts)


def noul(cosine):
    return float(1.0 / (1.0 + np.exp(-NOUL_STEEPNESS * (float(cosine) - NOUL_CENTRE))))


def questions_to_answer(state, questions):
    """(answer key, candidate text) for each "noul" question about a candidate of the state."""
    candidates = state.get("candidates") if isinstance(state, dict) else None
    if not isinstance(candidates, list) or not isinstance(questions, dict):
        return []
    asked = []
    for key, question in questions.items():
        if not isinstance(question, dict) or question.get("type") != "noul":
            continue
        if not (key.startswith("c") and key[1:].isdigit()):
            continue
        index = int(key[1:])
        if index < len(candidates) and isinstance(candidates[index], dict):
            asked.append((key, candidate_text(candidates[index])))
    return asked


def answers_for(model, state, questions):
    asked = questions_to_answer(state, questions)
    query = state.get("query") if isinstance(state, dict) else None
    if not asked or not isinstance(query, str):
        return {}
    rows = model.embeddings([query] + [text for _, text in asked])
    cosines = rows[1:] @ rows[0]
    return {key: {"noul": noul(cosine)} for (key, _), cosine in zip(asked, cosines)}


# ----------------------------------------------------------------------------- the protocol


def resident_bytes():
    try:
        with open("/proc/self/statm") as statm:
            pages = int(statm.read().split()[1])
        return pages * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, IndexError):
        return 0


class Worker:
    def __init__(self):
        self.model = None

    def handle(self, request):
        action = request.get("action")
        handler = {
            "load": self.load, "predict": self.predict, "batch_predict": self.batch_predict,
            "warm": self.warm, "unload": self.unload, "status": self.status,
        }.get(action)
        if handler is None:
            return {"error": "unknown action"}
        return handler(request)

    def load(self, request):
        self.model = None
        if np is None:
            return {"loaded": False, "error": NUMPY_IMPORT_ERROR}
        folder = request.get("model_id")
        try:
            self.model = load_model(folder, request.get("quantization", "fp16"))
        except ModelLoadError as error:
            log(f"the model did not load: {error}")
            return {"loaded": False, "error": str(error)}
        except MemoryError:
            log("the model did not load: out of memory")
            return {"loaded": False, "error": "out of memory"}
        finally:
            release_free_memory()
        self.model.warm_up()
        log(f"model loaded ({request.get('quantization', 'fp16')}), "
            f"{resident_bytes() // (1024 * 1024)} MiB resident")
        return {"loaded": True}

    def predict(self, request):
        if self.model is None:
            return {"answers": {}, "fallback": True}
        return {"answers": answers_for(self.model, request.get("state"),
                                       request.get("questions")), "fallback": False}

    def batch_predict(self, request):
        requests = request.get("requests")
        if self.model is None or not isinstance(requests, list):
            return {"results": [], "fallback": self.model is None}
        results = []
        for item in requests:
            item = item if isinstance(item, dict) else {}
            results.append({"answers": answers_for(self.model, item.get("state"),
                                                   item.get("questions"))})
        return {"results": results, "fallback": False}

    def warm(self, request):
        candidates = request.get("candidates")
        if self.model is None or not isinstance(candidates, list):
            return {"warmed": 0}
        texts = [candidate_text(c) for c in candidates if isinstance(c, dict)]
        if texts:
            self.model.embeddings(texts)
        return {"warmed": len(texts)}

    def unload(self, request):
        self.model = None
        release_free_memory()
        return {"unloaded": True}

    def status(self, request):
        loaded = self.model is not None
        return {"loaded": loaded, "fallback": not loaded, "memory_bytes": resident_bytes()}


def reply_to(worker, line):
    try:
        request = json.loads(line.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return {"error": "the request is not JSON"}
    if not isinstance(request, dict):
        return {"error": "the request is not a JSON object"}
    try:
        return worker.handle(request)
    except MemoryError:
        worker.model = None
        log("out of memory; the model was dropped")
        return {"error": "out of memory", "fallback": True}
    except Exception as error:  # one bad request must not end the worker
        where = error.__traceback__
        while where.tb_next is not None:
            where = where.tb_next
        log(f"{type(error).__name__} at line {where.tb_lineno} while answering a request")
        return {"error": type(error).__name__}


def main():
    worker = Worker()
    if np is None:
        log(NUMPY_IMPORT_ERROR)
    source = sys.stdin.buffer
    out = sys.stdout
    while True:
        line = source.readline()
        if not line:
            return 0
        reply = reply_to(worker, line.strip())
        out.write(json.dumps(reply, separators=(",", ":")) + "\n")
        out.flush()


if __name__ == "__main__":
    sys.exit(main())
