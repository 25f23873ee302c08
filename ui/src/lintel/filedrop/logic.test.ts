import { describe, expect, it } from 'vitest';

import { deviceLabel, fileIcon, fileKind, files, hasThumbnail, thumbnailUrl } from './logic';

describe('the file drop', () => {
  it.each([
    ['photo.JPG', 'image', '#FF9F0A'],
    ['clip.webm', 'video', '#BF5AF2'],
    ['song.m4a', 'audio', '#30D158'],
    ['report.pdf', 'document', '#FF6B6B'],
    ['backup.tar.gz', 'archive', '#FF9500'],
    ['main.rs', 'code', '#64D2FF'],
    ['notes.txt', 'other', '#0A84FF'],
    ['Makefile', 'other', '#0A84FF'],
  ])('sees %s as %s', (name, kind, colour) => {
    expect(fileKind(name)).toEqual({ kind, colour });
  });

  it.each([
    ['a.pdf', 'pdf'],
    ['a.m4v', 'video'],
    ['a.opus', 'audio'],
    ['a.bz2', 'archive'],
    ['a.yml', 'code'],
    ['a.csv', 'document'],
    ['a.heic', { label: 'HEIC' }],
    ['a.blend1', { label: 'BLEN' }],
    ['Makefile', { label: 'MAKE' }],
    ['a.', { label: '' }],
  ])('draws %s as %j', (name, icon) => {
    expect(fileIcon(name)).toEqual(icon);
  });

  it('shows thumbnails of pictures only', () => {
    expect(['a.png', 'b.BMP', 'c.heic'].map(hasThumbnail)).toEqual([true, true, true]);
    expect(['a.svg', 'b.pdf', 'png'].map(hasThumbnail)).toEqual([false, false, false]);
    expect(thumbnailUrl('/home/u/a b#1?.png')).toBe('asset://localhost/%2Fhome%2Fu%2Fa%20b%231%3F.png');
  });

  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'iPhone'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', 'iPad'],
    ['Mozilla/5.0 (Linux; Android 14) Chrome/120.0 Mobile', 'Chrome on Android'],
    ['Mozilla/5.0 (Android 14; Mobile; rv:120.0) Firefox/120.0', 'Android device'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'Mac'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Windows PC'],
    ['', 'Device'],
    ['curl/7.88', 'Device'],
    ['android', 'Device'],
  ])('names %j %s', (agent, label) => {
    expect(deviceLabel(agent)).toBe(label);
  });

  it('counts files', () => {
    expect([0, 1, 2].map(files)).toEqual(['0 files', '1 file', '2 files']);
  });
});
