// The package as an ES module: import { start } from 'tolmarin'.
import tolmarin from './tolmarin.js';

export const { start, Engine } = tolmarin;
export default tolmarin;
