"""Where the pipeline finds its inputs and puts its outputs, relative to the repository."""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCES = os.path.join(ROOT, "assets", "sources")
DESIGNS = os.path.join(ROOT, "assets", "designs")
PICTURES = os.path.join(ROOT, "assets", "pictures")
