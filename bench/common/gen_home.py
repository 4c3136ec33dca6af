#!/usr/bin/env python3
"""Writes a seeded, developer-like home folder for the benchmarks.

The same seed and scale always give the same tree: the same folders, names, sizes and contents.
About 250,000 files in 30,000 to 60,000 folders at scale 1, 6 to 10 entries per folder, depth
mostly 4 to 12. Sizes are log-normal with a heavy tail; large files get their blocks with
posix_fallocate so that writing the tree stays quick while the allocated sizes stay real.

Besides plain source trees it holds what the analyses and the cleanup scan look for: node_modules
folders copied from one pool of packages (identical contents across projects, so real duplicate
groups), .git folders, build outputs and caches that match the cleanup rules, hard links, symbolic
links (to files, to folders, dangling), empty files and folders, a few names that are not UTF-8
and a few very long names.

With --sparse, files above 8 KiB keep only their header and tail blocks (the rest is a hole): for
large trees that are walked but never read, so that they cost little disk.

Usage: gen_home.py [DEST] [--seed N] [--scale F] [--sparse] [--force]
DEST defaults to /tmp/orvane-bench/home. A stamp file next to DEST (DEST.stamp) records the seed
and scale; when it matches, the existing tree is kept and only its summary is printed.
"""
import argparse
import json
import math
import os
import random
import shutil
import sys

SMALL_WRITE = 8192  # files up to this size are written in full; larger ones get fallocate'd blocks


def fs_name(raw: bytes) -> str:
    """A file-system name from raw bytes (invalid UTF-8 survives as surrogate escapes)."""
    return raw.decode("utf-8", "surrogateescape")


class Home:
    def __init__(self, root: str, seed: int, scale: float, sparse: bool = False):
        self.root = root
        self.sparse = sparse
        self.rng = random.Random(seed)
        self.scale = scale
        self.files = 0
        self.dirs = 0
        self.bytes = 0
        self.links = 0
        self.hardlinks = 0
        self.next_blob = 0
        self.projects = 0

    # -- primitives -------------------------------------------------------------------------

    def mkdir(self, path: str) -> str:
        os.mkdir(path)
        self.dirs += 1
        return path

    def size(self, median: float = 1200.0, sigma: float = 1.8, cap: int = 64 << 20) -> int:
        """Log-normal with a heavy tail; about one file in 25 is empty."""
        r = self.rng
        if r.random() < 0.04:
            return 0
        s = int(r.lognormvariate(math.log(median), sigma))
        if r.random() < 0.00004:  # the odd huge download, disk image or model
            s = int(r.uniform(20, 120) * (1 << 20))
        return max(1, min(s, cap))

    def blob(self) -> int:
        self.next_blob += 1
        return self.next_blob

    def write(self, path: str, size: int, blob: int) -> None:
        """Writes a file whose contents depend only on (blob, size): equal blobs are duplicates."""
        head = f"orvane bench blob {blob} size {size}\n".encode()
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            if size <= SMALL_WRITE:
                body = (head * (size // len(head) + 1))[:size]
                os.write(fd, body)
            else:
                os.write(fd, head)
                if not self.sparse:
                    os.posix_fallocate(fd, 0, size)
                tail = f"\nend {blob}\n".encode()
                os.pwrite(fd, tail, size - len(tail))
        finally:
            os.close(fd)
        self.files += 1
        self.bytes += size

    def file(self, path: str, size: int = None, blob: int = None) -> None:
        self.write(path, self.size() if size is None else size, self.blob() if blob is None else blob)

    def symlink(self, target: str, path: str) -> None:
        os.symlink(target, path)
        self.links += 1

    def hardlink(self, existing: str, path: str) -> None:
        os.link(existing, path)
        self.files += 1
        self.hardlinks += 1

    # -- shapes -----------------------------------------------------------------------------

    WORDS = ("core util net http parse render model view store api auth test fixtures assets img "
             "lib common config types hooks components pages server client worker proto schema "
             "db migrations docs examples bench internal cmd pkg tools scripts i18n locale").split()
    EXTS = (".ts", ".js", ".tsx", ".json", ".rs", ".py", ".go", ".md", ".c", ".h", ".cpp", ".svg",
            ".png", ".txt", ".yaml", ".css", ".html", ".lock")

    def word(self) -> str:
        return self.rng.choice(self.WORDS)

    def fname(self) -> str:
        r = self.rng
        stem = self.word() if r.random() < 0.5 else f"{self.word()}_{self.word()}"
        if r.random() < 0.3:
            stem += str(r.randint(0, 999))
        return stem + r.choice(self.EXTS)

    def tree(self, base: str, dirs: int, depth: int = 0, max_depth: int = 9, median: float = 1500.0):
        """A folder tree of about `dirs` folders below `base` (already made), 6 to 10 entries each."""
        r = self.rng
        entries = r.randint(6, 10)
        subs = 0
        if dirs > 0 and depth < max_depth:
            subs = min(dirs, entries - 1, 1 + int(r.random() * min(4, dirs)))
        names = set()
        budget = dirs - subs
        for i in range(subs):
            name = self.word()
            while name in names:
                name = f"{self.word()}{r.randint(0, 99)}"
            names.add(name)
            share = budget // (subs - i) if i < subs - 1 else budget
            share = int(share * r.uniform(0.5, 1.5)) if i < subs - 1 else share
            share = max(0, min(share, budget))
            budget -= share
            self.tree(self.mkdir(os.path.join(base, name)), share, depth + 1, max_depth, median)
        for _ in range(entries - subs):
            name = self.fname()
            while name in names:
                name = f"{r.randint(0, 9999)}_{self.fname()}"
            names.add(name)
            self.file(os.path.join(base, name), self.size(median))

    # -- the parts of a home ----------------------------------------------------------------

    def package_pool(self, count: int):
        """Packages as lists of (relative path, size, blob); copied into every node_modules."""
        pool = []
        for p in range(count):
            name = f"{self.word()}-{self.word()}{p}"
            files = {}
            dirs = [""]
            for _ in range(self.rng.randint(0, 6)):
                parent = self.rng.choice(dirs)
                d = os.path.join(parent, self.rng.choice(("lib", "dist", "src", "esm", "cjs", "types", "bin")))
                if d not in dirs:
                    dirs.append(d)
            for d in dirs:
                for _ in range(self.rng.randint(2, 7)):
                    files.setdefault(os.path.join(d, self.fname()), (self.size(900, 1.6, 4 << 20), self.blob()))
            files["package.json"] = (700, self.blob())
            pool.append((name, sorted(set(dirs)), [(k, s, b) for k, (s, b) in files.items()]))
        return pool

    def node_modules(self, project: str, pool, count: int, store=None):
        nm = self.mkdir(os.path.join(project, "node_modules"))
        bindir = self.mkdir(os.path.join(nm, ".bin"))
        for name, dirs, files in self.rng.sample(pool, min(count, len(pool))):
            pkg = os.path.join(nm, name)
            for d in dirs:
                self.mkdir(os.path.join(pkg, d)) if d else self.mkdir(pkg)
            for rel, size, blob in files:
                path = os.path.join(pkg, rel)
                key = (name, rel)
                if store is not None and key in store and self.rng.random() < 0.5:
                    self.hardlink(store[key], path)  # a content store linked into the project
                    continue
                self.write(path, size, blob)
                if store is not None:
                    store.setdefault(key, path)
            if self.rng.random() < 0.15:
                self.symlink(f"../{name}/package.json", os.path.join(bindir, name))

    def git(self, project: str, objects: int):
        g = self.mkdir(os.path.join(project, ".git"))
        for d in ("refs", "refs/heads", "refs/tags", "hooks", "info", "logs", "objects", "objects/pack"):
            self.mkdir(os.path.join(g, d))
        for f in ("HEAD", "config", "description", "index", "refs/heads/main", "info/exclude"):
            self.file(os.path.join(g, f), self.size(300, 1.0))
        fan = {}
        for _ in range(objects):
            h = "%040x" % self.rng.getrandbits(160)
            d = fan.get(h[:2])
            if d is None:
                d = fan[h[:2]] = self.mkdir(os.path.join(g, "objects", h[:2]))
            self.file(os.path.join(d, h[2:]), self.size(600, 1.5))
        self.file(os.path.join(g, "objects/pack", "pack-%040x.pack" % self.rng.getrandbits(160)),
                  self.size(1 << 20, 1.2, 64 << 20))

    def project(self, base: str, kind: str, pool, store):
        r = self.rng
        self.projects += 1
        p = self.mkdir(os.path.join(base, f"{self.word()}-{kind}-{self.projects}"))
        self.file(os.path.join(p, "README.md"))
        src = self.mkdir(os.path.join(p, "src"))
        self.tree(src, int(r.uniform(250, 900) * self.scale), max_depth=r.randint(5, 9))
        self.git(p, int(r.uniform(150, 900) * self.scale))
        if kind == "web":
            self.file(os.path.join(p, "package.json"), 1200)
            self.node_modules(p, pool, int(r.uniform(40, 110) * min(1.0, self.scale)), store)
            out = self.mkdir(os.path.join(p, r.choice(("dist", "build"))))
            self.tree(out, int(r.uniform(5, 25) * self.scale), max_depth=4)
            cache = self.mkdir(os.path.join(p, r.choice((".next", ".turbo", ".vite", ".svelte-kit"))))
            self.tree(cache, int(r.uniform(15, 90) * self.scale), max_depth=5, median=4000)
        elif kind == "rust":
            self.file(os.path.join(p, "Cargo.toml"), 600)
            t = self.mkdir(os.path.join(p, "target"))
            self.tree(t, int(r.uniform(150, 450) * self.scale), max_depth=6, median=5000)
        elif kind == "py":
            self.file(os.path.join(p, "pyproject.toml"), 900)
            v = self.mkdir(os.path.join(p, r.choice((".venv", "venv"))))
            self.file(os.path.join(v, "pyvenv.cfg"), 120)
            site = os.path.join(v, "lib", "python3.11", "site-packages")
            os.makedirs(site)
            self.dirs += 3
            self.tree(site, int(r.uniform(40, 150) * self.scale), max_depth=7)
            for d in (src, site):
                pc = self.mkdir(os.path.join(d, "__pycache__"))
                for i in range(r.randint(3, 9)):
                    self.file(os.path.join(pc, f"{self.word()}{i}.cpython-311.pyc"))
        elif kind == "go":
            self.file(os.path.join(p, "go.mod"), 300)
        # A symbolic link to a folder, never followed by any walker.
        self.symlink("src", os.path.join(p, "source-link"))

    def caches(self):
        h = self.root
        s = self.scale * 1.8
        lib = self.mkdir(os.path.join(h, "Library"))
        caches = self.mkdir(os.path.join(lib, "Caches"))
        for app in ("com.example.browser", "com.example.editor", "com.example.chat", "pip", "Homebrew"):
            self.tree(self.mkdir(os.path.join(caches, app)), int(450 * s), max_depth=6, median=4000)
        logs = self.mkdir(os.path.join(lib, "Logs"))
        self.tree(logs, int(60 * s), max_depth=3, median=6000)
        dot_cache = self.mkdir(os.path.join(h, ".cache"))
        for app in ("pip", "huggingface", "fontconfig", "go-build"):
            self.tree(self.mkdir(os.path.join(dot_cache, app)), int(600 * s), max_depth=5, median=6000)
        npm = self.mkdir(os.path.join(h, ".npm"))
        cacache = self.mkdir(os.path.join(npm, "_cacache"))
        self.tree(cacache, int(2400 * s), max_depth=5, median=2000)
        cargo = os.path.join(h, ".cargo", "registry", "cache")
        os.makedirs(cargo)
        self.dirs += 3
        self.tree(cargo, int(400 * s), max_depth=3, median=12000)
        gradle = os.path.join(h, ".gradle", "caches")
        os.makedirs(gradle)
        self.dirs += 2
        self.tree(gradle, int(600 * s), max_depth=7)
        gomod = os.path.join(h, "go", "pkg", "mod")
        os.makedirs(gomod)
        self.dirs += 3
        self.tree(gomod, int(1800 * s), max_depth=8)
        trash = self.mkdir(os.path.join(h, ".Trash"))
        self.tree(trash, int(90 * s), max_depth=4, median=10000)

    def documents(self):
        h = self.root
        s = self.scale
        for name, dirs, median in (("Documents", 4600, 4000), ("Pictures", 900, 20000),
                                   ("Downloads", 300, 15000), ("Desktop", 200, 6000), ("Music", 400, 30000)):
            self.tree(self.mkdir(os.path.join(h, name)), int(dirs * s), max_depth=8, median=median)

    def oddities(self):
        h = self.root
        odd = self.mkdir(os.path.join(h, "odd"))
        for raw in (b"caf\xe9.txt", b"\xff\xfe-latin1", b"half-\xe2\x82.dat", "한글 파일.txt".encode()):
            self.file(os.path.join(odd, fs_name(raw)))
        self.mkdir(os.path.join(odd, fs_name(b"dir-\xc0\xaf")))
        self.file(os.path.join(odd, "x" * 251 + ".txt"))  # 255 bytes, the longest name ext4 allows
        self.mkdir(os.path.join(odd, "y" * 255))
        for i in range(40):
            self.file(os.path.join(odd, f"empty-{i}"), 0)
        empties = self.mkdir(os.path.join(odd, "empty-folders"))
        for i in range(30):
            self.mkdir(os.path.join(empties, f"e{i}"))
        deep = odd
        for i in range(40):  # a path far deeper than the rest
            deep = self.mkdir(os.path.join(deep, f"level{i:02d}"))
        self.file(os.path.join(deep, "bottom.txt"))
        links = self.mkdir(os.path.join(odd, "links-only"))
        self.symlink("/nonexistent/target", os.path.join(links, "dangling"))
        self.symlink("..", os.path.join(links, "parent"))
        self.symlink("../empty-0", os.path.join(links, "file"))
        sparse = os.path.join(odd, "sparse.img")
        with open(sparse, "wb") as f:
            f.truncate(1 << 30)  # 1 GiB long, nothing allocated
        self.files += 1

    def build(self):
        r = self.rng
        os.makedirs(self.root)
        self.dirs += 1
        pool = self.package_pool(int(600 * min(1.0, self.scale)) or 1)
        store = {}
        self.caches()
        self.documents()
        self.oddities()
        dev = self.mkdir(os.path.join(self.root, "dev"))
        kinds = ["web"] * 10 + ["rust"] * 4 + ["py"] * 5 + ["go"] * 3
        for _ in range(max(1, int(46 * self.scale))):
            self.project(dev, r.choice(kinds), pool, store)


def summary(root: str) -> dict:
    files = dirs = links = 0
    total = 0
    for dirpath, dirnames, filenames in os.walk(root):
        for d in list(dirnames):
            if os.path.islink(os.path.join(dirpath, d)):
                links += 1
                dirnames.remove(d)
        dirs += len(dirnames)
        for f in filenames:
            st = os.lstat(os.path.join(dirpath, f))
            if os.path.islink(os.path.join(dirpath, f)):
                links += 1
                continue
            files += 1
            total += st.st_blocks * 512
    return {"root": root, "files": files, "dirs": dirs, "links": links, "allocated_bytes": total}


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dest", nargs="?", default="/tmp/orvane-bench/home")
    ap.add_argument("--seed", type=int, default=20261215)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--sparse", action="store_true", help="leave large files sparse")
    ap.add_argument("--force", action="store_true", help="rewrite the tree even when the stamp matches")
    a = ap.parse_args()

    dest = os.path.abspath(a.dest)
    stamp = dest + ".stamp"
    want = {"seed": a.seed, "scale": a.scale, "version": 1}
    if a.sparse:
        want["sparse"] = True
    if not a.force and os.path.isdir(dest) and os.path.exists(stamp):
        with open(stamp) as f:
            have = json.load(f)
        if {k: have.get(k) for k in want} == want:
            print(json.dumps(have))
            return 0
    if os.path.lexists(dest):
        shutil.rmtree(dest)
    if os.path.exists(stamp):
        os.remove(stamp)
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    home = Home(dest, a.seed, a.scale, a.sparse)
    home.build()
    info = dict(want)
    info.update(summary(dest))
    info["hard_links"] = home.hardlinks
    with open(stamp, "w") as f:
        json.dump(info, f)
    print(json.dumps(info))
    return 0


if __name__ == "__main__":
    sys.exit(main())
