# Saves: F8 and the window's quick-save button save, the title continues from the newest quick save
# and START greets a returning player. Scripts only (scripts/saves*.txt); no pictures or sounds.
